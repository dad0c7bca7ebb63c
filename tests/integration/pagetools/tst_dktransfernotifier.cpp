// Desktop notifications of finished transfers: the states go through the transfer router as
// DkCore hands them over, and the notifications reach a notification service of the test's
// own on a session bus of its own, which records them and answers with their ids.
#include "dkpreferences.h"
#include "dktransfernotifier.h"
#include "dktransferrouter.h"
#include "zebtestsessionbus.h"
#include "zebtesturlrecorder.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

namespace {

// Plays the desktop's notification service and checks what DkTransferNotifier sends it when
// transfer states pass through DkTransferRouter. initTestCase puts the service on the bus before
// any state is pushed, and init empties its record and turns notifications on before each test.
// The tests build states with download() or state(), and shownFor() pushes them followed by a
// marker, whose arrival ends the wait. A transfer is announced at most once, so tests that expect
// a notification need an id not used before.
class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The arguments of one Notify call, without the replaced id and the timeout.
    struct Shown {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    // An entry's index plus one is the id Notify returned for it. init() clears the list, so each
    // test counts from 1 again.
    QList<Shown> shown;
    // Decides whether the service claims to read its body as markup, which the notifier's escaping
    // depends on.
    bool markup = false;

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities() {
        return markup ? QStringList{QStringLiteral("actions"), QStringLiteral("body"),
                                    QStringLiteral("body-markup")}
                      : QStringList{QStringLiteral("actions"), QStringLiteral("body")};
    }
    // The unnamed arguments are the id to replace and the timeout. The size is taken after
    // appending, so the first id is 1: the notification specification does not allow 0.
    Q_SCRIPTABLE uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        shown.append({app, icon, summary, body, actions, hints});
        return uint(shown.size());
    }
    // Present so that a request to close gets a normal reply. It leaves the record unchanged.
    Q_SCRIPTABLE void CloseNotification(uint) {}
};

// Takes a QJsonObject by value, so a braced list of pairs can be passed directly.
QString state(QJsonObject object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestDkTransferNotifier : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void doneWhileNoWindowIsActive();
    void noneWhileAWindowIsActive();
    void onePerTransfer();
    void onlyFinalStates_data();
    void onlyFinalStates();
    void failedForGood();
    void uploadDone();
    void textShowsAsItStands_data();
    void textShowsAsItStands();
    void actionOpensTheFolder();
    void turnedOff();

private:
    QString download(const QString& id, const QString& name, const QString& extra = QString()) const;
    /** Pushes json as DkCore does, then a marker transfer, and returns what was shown before the marker. */
    QList<FakeNotifications::Shown> shownFor(const QString& json);

    // QDBusConnection has no default constructor, so this holds an unconnected name until
    // initTestCase replaces it.
    QDBusConnection m_serviceBus{QStringLiteral("unset")};
    FakeNotifications m_service;
    ZebTestUrlRecorder m_urls;
    QTemporaryDir m_dir;
    // Counts through the whole run and is not reset by init(). A repeated marker id would be taken
    // for a transfer already announced, and shownFor() would wait in vain.
    int m_markers = 0;
};

void TestDkTransferNotifier::initTestCase() {
    QVERIFY(m_dir.isValid());
    // A named connection of its own, so the service is a separate peer on the bus and its messages
    // keep their order.
    m_serviceBus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                 QStringLiteral("notification-service"));
    QVERIFY(m_serviceBus.isConnected());
    // Only slots marked Q_SCRIPTABLE are exported. The object is registered before the name, so a
    // caller that finds the name also finds the object.
    QVERIFY(m_serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_service,
                                        QDBusConnection::ExportScriptableSlots));
    QVERIFY(m_serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // From here on QDesktopServices hands file URLs to m_urls, so no file manager opens during the
    // test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    DkTransferNotifier::instance();
    // An active window holds notifications back, so tests that expect one would fail for a reason
    // of the surroundings.
    QVERIFY(!QApplication::activeWindow());
}

void TestDkTransferNotifier::cleanupTestCase() {
    // The handler points to a member of this object and must be gone before that is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestDkTransferNotifier::init() {
    m_service.shown.clear();
    // Set before every test, so a turnedOff() that failed halfway does not silence the tests after
    // it.
    DkAllCommon::setPreference(DkTransferNotifier::EnabledKey, "1");
}

// Describes a finished download by default: id "7" gives fileId "7" and transferId "d7".
QString TestDkTransferNotifier::download(const QString& id, const QString& name, const QString& extra) const {
    QJsonObject object{{"type", "download"},
                       {"state", "done"},
                       {"fileId", id},
                       {"groupId", "1"},
                       {"fileName", name},
                       {"saveDir", m_dir.path()},
                       {"savePath", m_dir.filePath(name)},
                       {"transferId", "d" + id}};
    // Keys in extra replace those above: {"state":"progress","percent":50} changes the state, adds
    // the percentage and keeps the rest. Text that is no JSON object changes nothing.
    if (!extra.isEmpty()) {
        const QJsonObject more = QJsonDocument::fromJson(extra.toUtf8()).object();
        for (auto it = more.begin(); it != more.end(); ++it)
            object.insert(it.key(), it.value());
    }
    return state(object);
}

QList<FakeNotifications::Shown> TestDkTransferNotifier::shownFor(const QString& json) {
    // Remembers where this call's entries begin, since a test may call shownFor() more than once.
    const int before = int(m_service.shown.size());
    // The same text goes in as a download and as an upload, so callers need not say which it is. A
    // test that expects exactly one notification also shows that the two paths do not both
    // announce it.
    DkTransferRouter::instance()->recePushDownloadState(json);
    DkTransferRouter::instance()->recePushUploadState(json);
    // A marker that is always shown: what json brought came before it (one bus, in order).
    const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
    DkTransferRouter::instance()->recePushDownloadState(download(marker, marker + QStringLiteral(".txt")));
    // The marker's name has no characters that markup would escape, so this comparison holds with
    // either setting of m_service.markup.
    if (!QTest::qWaitFor(
            [&] { return !m_service.shown.isEmpty() && m_service.shown.last().body.startsWith(marker); },
            20000))
        return {};
    // With nothing recorded before, one notification and the marker make two entries, and removing
    // the last leaves the one that json caused.
    QList<FakeNotifications::Shown> shown = m_service.shown.mid(before);
    shown.removeLast();
    return shown;
}

void TestDkTransferNotifier::doneWhileNoWindowIsActive() {
    const QList<FakeNotifications::Shown> shown = shownFor(download("7", QStringLiteral("周报 (1).docx")));
    // A failed QCOMPARE leaves the test, so first() below is not reached with an empty list.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().summary, QStringLiteral("下载完成"));
    QCOMPARE(shown.first().body, QStringLiteral("周报 (1).docx"));
    QCOMPARE(shown.first().app, QStringLiteral("ZEBDocs"));
    QCOMPARE(shown.first().icon, QStringLiteral("zebdocs"));
    QCOMPARE(shown.first().hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("zebdocs"));
    QVERIFY(shown.first().actions.contains(QStringLiteral("open-folder")));
    QCOMPARE(shown.first().actions.size() % 2, 0); // key and label pairs
}

void TestDkTransferNotifier::noneWhileAWindowIsActive() {
    QWidget window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    // Activation is asynchronous, so the state may be pushed only once the window is really
    // active.
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    const int before = int(m_service.shown.size());
    DkTransferRouter::instance()->recePushDownloadState(download("8", QStringLiteral("active.docx")));
    window.hide();
    // shownFor() needs its marker to be shown, which would not happen while a window is still
    // active.
    QTRY_VERIFY(!QApplication::activeWindow());
    // Nothing for the transfer that finished in front of the user, nor later.
    const QList<FakeNotifications::Shown> shown = shownFor(download("8", QStringLiteral("active.docx")));
    QCOMPARE(shown.size(), 0);
    QCOMPARE(int(m_service.shown.size()), before + 1); // the marker alone
}

void TestDkTransferNotifier::onePerTransfer() {
    QCOMPARE(shownFor(download("9", QStringLiteral("a.docx"))).size(), 1);
    // The same transfer again, as a receiver set later hears it again.
    QCOMPARE(shownFor(download("9", QStringLiteral("a.docx"))).size(), 0);
}

void TestDkTransferNotifier::onlyFinalStates_data() {
    QTest::addColumn<QString>("extra");
    QTest::newRow("start") << QStringLiteral(R"({"state":"start"})");
    QTest::newRow("progress") << QStringLiteral(R"({"state":"progress","percent":50})");
    QTest::newRow("canceled") << QStringLiteral(R"({"state":"canceled"})");
    // A failure that will be retried is not final. failedForGood() covers the same state with
    // retrying false.
    QTest::newRow("failed, retrying")
        << QStringLiteral(R"({"state":"failed","retrying":true,"errCode":"NetworkError","errMsg":"down"})");
    // The word only selects the broken text in the test below and is not pushed itself.
    QTest::newRow("not JSON") << QStringLiteral("garbage");
}

void TestDkTransferNotifier::onlyFinalStates() {
    QFETCH(QString, extra);
    // The row's name serves as the transfer id, so no row can pass merely because an earlier one
    // used the same id.
    const QString json =
        extra == QLatin1String("garbage")
            ? QStringLiteral("{not json")
            : download(QString::fromLatin1(QTest::currentDataTag()), QStringLiteral("b.docx"), extra);
    QCOMPARE(shownFor(json).size(), 0);
}

void TestDkTransferNotifier::failedForGood() {
    // The state carries a message, which must follow the file name on a line of its own.
    const QList<FakeNotifications::Shown> shown = shownFor(download(
        "10", QStringLiteral("c.docx"),
        QStringLiteral(
            R"({"state":"failed","retrying":false,"errCode":"WriteError","errMsg":"磁盘已满","savePath":""})")));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().summary, QStringLiteral("下载失败"));
    QCOMPARE(shown.first().body, QStringLiteral("c.docx\n磁盘已满"));
}

void TestDkTransferNotifier::uploadDone() {
    // An upload has a path and no fileName, so the name shown has to come from the path's last
    // part.
    const QString json = state({{"type", "upload"},
                                {"state", "done"},
                                {"path", m_dir.filePath("资料 & <图>.xlsx")},
                                {"isDir", false},
                                {"groupId", "1"},
                                {"parentId", "0"},
                                {"transferId", "u1"}});
    const QList<FakeNotifications::Shown> shown = shownFor(json);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().summary, QStringLiteral("上传完成"));
    QCOMPARE(shown.first().body, QStringLiteral("资料 & <图>.xlsx")); // this service reads no markup
}

// Names from pages and messages from the service show as they stand: a service that reads the
// body as markup gets them escaped, one that does not gets them unchanged. The service is asked
// again for each notification, so one that comes to read markup is served right at once.
void TestDkTransferNotifier::textShowsAsItStands_data() {
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("body");
    QTest::newRow("bold, markup") << true << "<b>周报</b>.docx"
                                  << ""
                                  << "&lt;b&gt;周报&lt;/b&gt;.docx";
    QTest::newRow("link, markup") << true << "<a href=\"https://x.test/\">x</a>.pdf"
                                  << ""
                                  << "&lt;a href=&quot;https://x.test/&quot;&gt;x&lt;/a&gt;.pdf";
    QTest::newRow("picture, markup") << true << "<img src=\"file:///etc/x.png\"/>.png"
                                     << ""
                                     << "&lt;img src=&quot;file:///etc/x.png&quot;/&gt;.png";
    // The name already contains "&amp;" as plain text, so its ampersand is escaped again to
    // "&amp;amp;". Leaving it alone would show the user "&" instead.
    QTest::newRow("ampersand and entity, markup") << true << "A & B &amp; C.xlsx"
                                                  << ""
                                                  << "A &amp; B &amp;amp; C.xlsx";
    QTest::newRow("service message, markup") << true << "c.docx"
                                             << "<i>磁盘</i> & 满"
                                             << "c.docx\n&lt;i&gt;磁盘&lt;/i&gt; &amp; 满";
    QTest::newRow("bold, plain") << false << "<b>周报</b>.docx"
                                 << ""
                                 << "<b>周报</b>.docx";
    QTest::newRow("service message, plain") << false << "c.docx"
                                            << "<i>磁盘</i> & 满"
                                            << "c.docx\n<i>磁盘</i> & 满";
}

void TestDkTransferNotifier::textShowsAsItStands() {
    QFETCH(bool, markup);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, body);
    // Set before the push, because the notifier asks for the capabilities when it notifies.
    m_service.markup = markup;
    QJsonObject extra{{"savePath", ""}};
    // A row with a message becomes a final failure, since a finished download has no message to
    // show. The other rows keep the state "done".
    if (!message.isEmpty())
        extra = {{"savePath", ""}, {"state", "failed"}, {"retrying", false}, {"errMsg", message}};
    const QList<FakeNotifications::Shown> shown =
        shownFor(download(QString::fromLatin1(QTest::currentDataTag()), name, state(extra)));
    // Reset before the comparisons, because a failing one returns at once and would leave markup
    // on for later tests.
    m_service.markup = false;
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().body, body);
}

void TestDkTransferNotifier::actionOpensTheFolder() {
    const QList<FakeNotifications::Shown> shown = shownFor(download("11", QStringLiteral("d.docx")));
    QCOMPARE(shown.size(), 1);
    // With d.docx and the marker recorded the size is 2, so the id is 1.
    const uint id = uint(m_service.shown.size() - 1); // the one before the marker
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    // The specification's ActionInvoked carries the id and then the key of the chosen action.
    signal << id << QStringLiteral("open-folder");
    m_urls.clear();
    QVERIFY(m_serviceBus.send(signal));
    // The URL is the download's saveDir, not the file in it.
    QTRY_COMPARE_WITH_TIMEOUT(m_urls.urls(), QList<QUrl>{QUrl::fromLocalFile(m_dir.path())}, 20000);
    // Once: the notification is gone after its action.
    QVERIFY(m_serviceBus.send(signal));
    // The repeated signal is put on the bus before these transfers are pushed, and the count of
    // URLs is read after they have been shown.
    const QList<FakeNotifications::Shown> after = shownFor(download("12", QStringLiteral("e.docx")));
    QCOMPARE(after.size(), 1);
    QCOMPARE(m_urls.urls().size(), 1);
}

void TestDkTransferNotifier::turnedOff() {
    DkAllCommon::setPreference(DkTransferNotifier::EnabledKey, "0");
    const int before = int(m_service.shown.size());
    // Pushed directly and not through shownFor(), whose marker would be held back too while the
    // preference is "0".
    DkTransferRouter::instance()->recePushDownloadState(download("13", QStringLiteral("f.docx")));
    DkAllCommon::setPreference(DkTransferNotifier::EnabledKey, "1");
    QCOMPARE(shownFor(download("14", QStringLiteral("g.docx"))).size(), 1);
    // Only g and the marker: f was never shown.
    QCOMPARE(int(m_service.shown.size()), before + 2);
    // The entry right after the earlier ones is g.docx, so f.docx was not merely delayed until the
    // preference came back on.
    QCOMPARE(m_service.shown.at(before).body, QStringLiteral("g.docx"));
}

ZEB_SESSION_BUS_TEST_MAIN(TestDkTransferNotifier)

#include "tst_dktransfernotifier.moc"
