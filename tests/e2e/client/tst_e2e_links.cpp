// Document links end to end: "zebdocs 'zebdocs://open?file=ID'" (and xdg-open through the
// menu entry) opens the document's tab in the running client and brings it forward; with no
// client running it starts one that opens the tab after the sign-in; another user's file
// shows the page's own error; a garbage link is refused with a reason.
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// The fixture's own limit, shared by the waits on pages, logs and exiting clients below; the waits
// for the active window carry shorter or longer limits of their own.
constexpr int kTimeoutMs = ZebE2eFixture::kTimeoutMs;

// Makes a JavaScript string literal of text: a'b becomes 'a\'b', so an apostrophe in a document's
// name does not end the literal inside fileIdOf's script.
QString quoted(const QString& text) {
    return QStringLiteral("'") + QString(text).replace(QLatin1Char('\''), QStringLiteral("\\'")) +
           QStringLiteral("'");
}

// The demo user's document called name, read from the service through the signed-in home page.
QString fileIdOf(const ZebCdpEndpoint& endpoint, const QString& name) {
    // An empty result stands for failure here, so callers check isEmpty() before they build a link
    // from it.
    ZebCdpTarget home;
    ZebCdpPage page;
    if (!endpoint.waitForPage(ZebE2eFlows::isHomePage, &home, kTimeoutMs) || !page.open(home))
        return QString();
    // The requests run inside the home page, so the relative addresses reach the service and the
    // page's own session goes with them. The script takes the first group, lists its files under
    // parent 0 and picks the one whose fname matches; String() hands the id back as text whatever
    // type the JSON gives it.
    const QString script =
        QStringLiteral("fetch('/api/v1/groups', {credentials: 'same-origin'}).then(r => r.json())"
                       ".then(g => fetch('/api/v1/files?parentid=0&groupid=' + g.data.groups[0].groupid,"
                       " {credentials: 'same-origin'})).then(r => r.json())"
                       ".then(f => String(f.data.items.find(i => i.fname === %1).id))")
            .arg(quoted(name));
    return page.evaluate(script).toString();
}

// Compares the whole path and nothing else: a query or fragment does not matter, and /doc/27 does
// not pass for document 2.
bool isDocumentPage(const ZebCdpTarget& target, const QString& fileId) {
    return QUrl(target.url).path() == QStringLiteral("/doc/") + fileId;
}

// Counts the tabs at this moment, without waiting, so call it once the expected tab is known to be
// there.
int documentPages(const ZebCdpEndpoint& endpoint, const QString& fileId) {
    int count = 0;
    for (const ZebCdpTarget& target : endpoint.pages())
        count += isDocumentPage(target, fileId) ? 1 : 0;
    return count;
}

// The document's tab is there and is the current one: its page shows, the home page does not.
bool waitForCurrentDocumentTab(const ZebCdpEndpoint& endpoint, const QString& fileId, ZebCdpPage& page,
                               QString* why) {
    // The steps go from the weakest sign to the strongest: a tab with the address exists, its page
    // has loaded, it is visible, and the home page is hidden. Each failure leaves its own reason
    // in why.
    ZebCdpTarget target;
    if (!endpoint.waitForPage([&](const ZebCdpTarget& t) { return isDocumentPage(t, fileId); }, &target,
                              kTimeoutMs)) {
        *why = QStringLiteral("no tab of document %1").arg(fileId);
        return false;
    }
    if (!page.open(target) || !ZebE2eFlows::waitForLoaded(page, kTimeoutMs, why))
        return false;
    // A page in a background tab reports 'hidden', so this tells a tab that merely opened from one
    // that was also made current.
    if (!page.waitFor(QStringLiteral("document.visibilityState === 'visible'"), kTimeoutMs)) {
        *why = QStringLiteral("the tab of document %1 is not the current one").arg(fileId);
        return false;
    }
    ZebCdpTarget homeTarget;
    ZebCdpPage home;
    // The hidden state is waited for, as the switch of tabs may reach the home page later than the
    // document's page. The failure is reported only for a home page that was found and opened.
    if (endpoint.waitForPage(ZebE2eFlows::isHomePage, &homeTarget, kTimeoutMs) && home.open(homeTarget) &&
        !home.waitFor(QStringLiteral("document.visibilityState === 'hidden'"), kTimeoutMs)) {
        *why = QStringLiteral("the home page still shows");
        return false;
    }
    return true;
}

} // namespace

// Every data row gets a service and clients of its own: init() starts a new fixture and cleanup()
// drops it. Only the folder with the menu entry is shared, filled once by initTestCase() and then
// just read.
class TestE2eLinks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void linkOpensTheTabInTheRunningClient_data();
    void linkOpensTheTabInTheRunningClient();
    void linkStartsTheClientThatOpensItAfterSignIn_data();
    void linkStartsTheClientThatOpensItAfterSignIn();
    void anotherUsersFileShowsThePagesError();
    void garbageLinksAreRefused_data();
    void garbageLinksAreRefused();

private:
    /** A client signed in and shown behind another application's window; its main window. */
    quint32 runningBehindAnother(ZebE2eClient& client, QProcess& other);
    /** Runs the desktop's xdg-open on link, with the menu entry of the source tree installed in
     *  a data folder of its own and the built zebdocs on PATH, in home's environment. */
    bool xdgOpen(const QString& home, const QString& link, QString* why);

    std::unique_ptr<ZebE2eFixture> m_fixture;
    // Holds applications/zebdocs.desktop and the database built from it, and is deleted with the
    // test object; xdgOpen() passes it on as the only data directory.
    QTemporaryDir m_share;
};

void TestE2eLinks::initTestCase() {
    // The tests compare the active window, which needs a window manager to be running; it may
    // still be starting when the test begins.
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
    // The menu entry as the package installs it, registered as the desktop's trigger does.
    QVERIFY(QDir().mkpath(m_share.filePath(QStringLiteral("applications"))));
    // Needs ZEB_SOURCE_DIR in the environment. QFile::copy does not overwrite, which is no
    // hindrance in a new temporary folder.
    QVERIFY(QFile::copy(qEnvironmentVariable("ZEB_SOURCE_DIR") + QStringLiteral("/packaging/zebdocs.desktop"),
                        m_share.filePath(QStringLiteral("applications/zebdocs.desktop"))));
    // Writes the cache through which a link's scheme is matched to a menu entry, so it must run
    // after the copy. A missing tool fails here too, as execute() then returns a negative number.
    QCOMPARE(QProcess::execute(QStringLiteral("update-desktop-database"),
                               {m_share.filePath(QStringLiteral("applications"))}),
             0);
}

void TestE2eLinks::init() {
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
}

void TestE2eLinks::cleanup() {
    ZebE2eX11::saveScreenIfFailed(QStringLiteral("tst_e2e_links"));
    // Dropped here rather than left to init(): the assignment there builds the new fixture before
    // it destroys the old one, so two would exist at once.
    m_fixture.reset();
}

// Returns 0 when any step fails. The caller owns both the client and the other process and must
// keep them alive for as long as the windows are needed.
quint32 TestE2eLinks::runningBehindAnother(ZebE2eClient& client, QProcess& other) {
    if (!client.start() || !m_fixture->waitForLoginWindow(client))
        return 0;
    const quint32 window = m_fixture->signIn(client);
    if (!window)
        return 0;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("900x700+100+100"),
                                             QStringLiteral("another application")});
    // Waits until the active window is neither the client's nor 0, since 0 may just mean that
    // focus is changing. Without this, a later check that the client's window is active would pass
    // even if nothing had brought it forward.
    if (!other.waitForStarted(10000) ||
        !QTest::qWaitFor(
            [&] { return ZebE2eX11::activeWindow() != window && ZebE2eX11::activeWindow() != 0; }, 30000))
        return 0;
    return window;
}

bool TestE2eLinks::xdgOpen(const QString& home, const QString& link, QString* why) {
    QProcessEnvironment env = ZebE2eClient::homeEnvironment(home);
    // xdg-open hands its environment on to the program it starts, so these settings reach the
    // zebdocs behind the menu entry as well.
    env.insert(QStringLiteral("ZEBDOCS_CONFIG"), home + QStringLiteral("/zebdocs.ini"));
    // Replaces the system's data directories instead of adding to them, so an entry installed on
    // the machine cannot answer the link.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), m_share.path());
    // xdg-open looks at this variable when it chooses a particular desktop's opener; the test
    // wants the menu entry to be used whatever desktop it is run from.
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // The built program's folder comes first, so it wins over a zebdocs installed elsewhere on
    // PATH.
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("ZEB_BINARY_DIR") + QStringLiteral("/bin:") +
                                           env.value(QStringLiteral("PATH")));
    QProcess open;
    open.setProcessEnvironment(env);
    // Puts the error stream into the same output, so the reason below includes what xdg-open
    // complained of.
    open.setProcessChannelMode(QProcess::MergedChannels);
    open.start(QStringLiteral("xdg-open"), {link});
    // waitForFinished() is also false when xdg-open could not be started, so a missing program
    // ends here as well.
    if (!open.waitForFinished(kTimeoutMs) || open.exitCode() != 0) {
        *why = QStringLiteral("xdg-open failed: ") + QString::fromUtf8(open.readAll());
        return false;
    }
    return true;
}

void TestE2eLinks::linkOpensTheTabInTheRunningClient_data() {
    // The first column chooses who delivers the link, the second how it is written; the address
    // row also goes through a second zebdocs.
    QTest::addColumn<bool>("throughXdgOpen");
    QTest::addColumn<bool>("serviceAddress");
    QTest::newRow("zebdocs link, from a second zebdocs") << false << false;
    QTest::newRow("zebdocs link, through xdg-open") << true << false;
    QTest::newRow("the service's document address") << false << true;
}

void TestE2eLinks::linkOpensTheTabInTheRunningClient() {
    QFETCH(bool, throughXdgOpen);
    QFETCH(bool, serviceAddress);
    auto first = m_fixture->client();
    QProcess other;
    const quint32 window = runningBehindAnother(*first, other);
    QVERIFY2(window, qPrintable(m_fixture->error() + first->output()));
    const ZebCdpEndpoint endpoint(first->debugPort());
    const QString fileId = fileIdOf(endpoint, QStringLiteral("项目计划.docx"));
    QVERIFY2(!fileId.isEmpty(), "no id for 项目计划.docx");
    const QString link = serviceAddress ? m_fixture->service().origin() + QStringLiteral("/doc/") + fileId
                                        : QStringLiteral("zebdocs://open?file=") + fileId;

    auto second = m_fixture->client();
    // Through xdg-open only that program's own result can be seen, so the messages of the second
    // zebdocs are checked in the other branch alone. The checks after it hold for both ways.
    if (throughXdgOpen) {
        QString why;
        QVERIFY2(xdgOpen(second->home(), link, &why), qPrintable(why));
    } else {
        QVERIFY(second->start({link}));
        QVERIFY(second->waitForExit(kTimeoutMs));
        QCOMPARE(second->exitCode(), 0);
        const QString out = second->output();
        QVERIFY2(out.contains(QStringLiteral("main application already run")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("the running client took the document link: ok open")),
                 qPrintable(out));
    }
    ZebCdpPage page;
    QString why;
    QVERIFY2(waitForCurrentDocumentTab(endpoint, fileId, page, &why), qPrintable(why + first->log()));
    QVERIFY(page.waitFor(QStringLiteral("document.title === '项目计划.docx'"), kTimeoutMs));
    // The other application's window was active before the link, so this shows that the client
    // came forward. It is retried because the window manager changes the active window in its own
    // time.
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::activeWindow(), window, 30000);
    QVERIFY(first->waitForLog(QStringLiteral("document link: opened document ") + fileId, kTimeoutMs));

    // The same link again: the tab that shows it is made current, no second one opens.
    ZebCdpTarget homeTarget;
    ZebCdpPage home;
    QVERIFY(endpoint.waitForPage(ZebE2eFlows::isHomePage, &homeTarget, kTimeoutMs) && home.open(homeTarget));
    // Opens another document to push the first one into the background; otherwise its page would
    // be visible already and the second link would prove nothing.
    QVERIFY(ZebE2eFlows::clickDocument(endpoint, QStringLiteral("说明.txt"), &why));
    QVERIFY(page.waitFor(QStringLiteral("document.visibilityState === 'hidden'"), kTimeoutMs));
    auto again = m_fixture->client();
    QVERIFY(again->start({link}));
    QVERIFY(again->waitForExit(kTimeoutMs));
    QVERIFY(page.waitFor(QStringLiteral("document.visibilityState === 'visible'"), kTimeoutMs));
    QCOMPARE(documentPages(endpoint, fileId), 1);
    // The log words the two cases differently: "opened document" for a new tab, "was open" for one
    // that was found again.
    QVERIFY(first->waitForLog(QStringLiteral("document link: document %1 was open").arg(fileId), kTimeoutMs));
    QVERIFY(first->isRunning());
    // xmessage stays until it is answered, so it is killed, and waited for so that the QProcess is
    // not destroyed while it still runs.
    other.kill();
    other.waitForFinished(10000);
}

void TestE2eLinks::linkStartsTheClientThatOpensItAfterSignIn_data() {
    QTest::addColumn<bool>("storedSession");
    QTest::newRow("signed in from the stored session") << true;
    QTest::newRow("signed in on the login window") << false;
}

void TestE2eLinks::linkStartsTheClientThatOpensItAfterSignIn() {
    QFETCH(bool, storedSession);
    // The demo user's id of 项目计划.docx, found with a client that is closed again.
    auto once = m_fixture->client();
    QVERIFY(once->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*once), qPrintable(m_fixture->error()));
    QVERIFY2(m_fixture->signIn(*once), qPrintable(m_fixture->error()));
    const QString fileId = fileIdOf(ZebCdpEndpoint(once->debugPort()), QStringLiteral("项目计划.docx"));
    QVERIFY(!fileId.isEmpty());
    // The client must be gone before the next start, which would otherwise hand its link to it
    // instead of opening the link itself. Sessions are expired only after that, so the new client
    // is the one that meets the ended session.
    QVERIFY2(m_fixture->closeAndWait(*once), qPrintable(m_fixture->error()));
    if (!storedSession)
        QVERIFY(m_fixture->expireSessions());

    auto client = m_fixture->client();
    QVERIFY(client->start({QStringLiteral("zebdocs://open?file=") + fileId}));
    quint32 window = 0;
    // With a stored session the main window comes without any action. Otherwise the log is checked
    // before signing in, to show that the link was kept while the login window was up.
    if (storedSession) {
        window = m_fixture->waitForMainWindow(*client);
    } else {
        QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error() + client->output()));
        QVERIFY(client->waitForLog(
            QStringLiteral("document link: document %1 opens after the sign-in").arg(fileId), kTimeoutMs));
        window = m_fixture->signIn(*client);
    }
    QVERIFY2(window, qPrintable(m_fixture->error() + client->output()));
    const ZebCdpEndpoint endpoint(client->debugPort());
    ZebCdpPage page;
    QString why;
    QVERIFY2(waitForCurrentDocumentTab(endpoint, fileId, page, &why), qPrintable(why + client->log()));
    QVERIFY(page.waitFor(QStringLiteral("document.title === '项目计划.docx'"), kTimeoutMs));
    // A link kept through the sign-in must open once, not once on arrival and again afterwards.
    QCOMPARE(documentPages(endpoint, fileId), 1);
    QVERIFY(m_fixture->closeAndWait(*client));
}

void TestE2eLinks::anotherUsersFileShowsThePagesError() {
    auto first = m_fixture->client();
    QProcess other;
    QVERIFY2(runningBehindAnother(*first, other), qPrintable(m_fixture->error()));
    // Document 27 is 李娜's (说明.txt of the WeChat demo user), not the signed-in 王芳's.
    auto second = m_fixture->client();
    // The id is fixed by the demo data; if those are renumbered, change it here and in the wait
    // for the tab below.
    QVERIFY(second->start({QStringLiteral("zebdocs://open?file=27")}));
    QVERIFY(second->waitForExit(kTimeoutMs));
    QCOMPARE(second->exitCode(), 0);
    ZebCdpPage page;
    QString why;
    // The id is well formed, so the client takes the link and opens a tab as usual; it is the page
    // that reports the error.
    QVERIFY2(waitForCurrentDocumentTab(ZebCdpEndpoint(first->debugPort()), QStringLiteral("27"), page, &why),
             qPrintable(why));
    // The page fills in this text after loading, hence the wait. The title is then read just once,
    // so the page must have set it by the time the text shows.
    QVERIFY(page.waitFor(
        QStringLiteral("document.getElementById('doc-name').textContent === '文档不存在或已被删除'"),
        kTimeoutMs));
    QCOMPARE(page.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("文档不可用"));
    QVERIFY(first->isRunning());
    other.kill();
    other.waitForFinished(10000);
}

void TestE2eLinks::garbageLinksAreRefused_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reason");
    // The three rows fail at different points: a proper link with a bad file value, text that is
    // no link at all, and an address whose path has the right form but whose site is wrong.
    QTest::newRow("not a document id") << "zebdocs://open?file=../../etc/passwd"
                                       << "the link's file is not a document id";
    QTest::newRow("not a link") << "%%%garbage"
                                << "not a link";
    QTest::newRow("another site's address") << "https://evil.example.com/doc/7"
                                            << "an address of another site than the service's";
}

void TestE2eLinks::garbageLinksAreRefused() {
    QFETCH(QString, link);
    QFETCH(QString, reason);
    auto first = m_fixture->client();
    QProcess other;
    const quint32 window = runningBehindAnother(*first, other);
    QVERIFY2(window, qPrintable(m_fixture->error()));
    const ZebCdpEndpoint endpoint(first->debugPort());
    // Counted before the second start, so that a tab of any kind, even one showing an error, would
    // change the number.
    const int pagesBefore = endpoint.pages().size();

    auto second = m_fixture->client();
    QVERIFY(second->start({link}));
    QVERIFY(second->waitForExit(kTimeoutMs));
    // A refused link ends with 0 just like an accepted one, so the refusal has to be read from the
    // output and the log.
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(!second->crashed());
    const QString out = second->output();
    QVERIFY2(out.contains(QStringLiteral("zebdocs: not a document link the client opens: ") + reason),
             qPrintable(out));
    QVERIFY2(second->log().contains(QStringLiteral("document link: refused (%1)").arg(reason)),
             qPrintable(second->log()));
    QVERIFY2(!second->log().contains(link), "the log never repeats the refused link");
    // The running client comes forward as for any second start, and opens nothing.
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::activeWindow(), window, 30000);
    // Compared after the window has come forward, when the running client has already reacted to
    // the second start.
    QCOMPARE(endpoint.pages().size(), pagesBefore);
    // (One home, one log for both starts: only the refusal is in it.)
    QVERIFY(!first->log().contains(QStringLiteral("document link: opened")));
    // This beginning covers both "document ID was open" and "document ID opens after the sign-in";
    // the line before covers a newly opened tab.
    QVERIFY(!first->log().contains(QStringLiteral("document link: document")));
    QVERIFY(first->isRunning());
    other.kill();
    other.waitForFinished(10000);
}

int main(int argc, char** argv) {
    // A result of 0 or more is an exit code to pass on; a negative one means that this process is
    // to run the tests itself. It is asked before the application object is made.
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    // A QCoreApplication is enough, as the windows under test belong to the client processes and
    // not to this one.
    QCoreApplication app(argc, argv);
    TestE2eLinks test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_links.moc"
