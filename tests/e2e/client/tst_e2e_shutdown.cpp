// The end the desktop asks for: SIGTERM, SIGINT and SIGHUP end the client in order, with
// what it holds saved and a running download taken up again at the next start.
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"
#include "zebtestfiles.h"
#include "zebtestrelay.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>
#include <algorithm>
#include <csignal>

namespace {

// How long the client gives its shut-down after a signal before it ends at once.
constexpr int kShutdownBoundMs = 10000;
const QString kLargeFile = QStringLiteral("安装镜像.iso");

QString token() {
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Whether signo waits for delivery to pid (/proc's pending sets of the process and its main thread).
bool signalPending(qint64 pid, int signo) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if ((line.startsWith("ShdPnd:") || line.startsWith("SigPnd:")) &&
            (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (signo - 1))))
            return true;
    }
    return false;
}

bool hasCookie(ZebCdpPage& page, const QString& url, const QString& name) {
    const QList<QJsonObject> cookies = page.cookies(url);
    return std::any_of(cookies.begin(), cookies.end(), [&](const QJsonObject& c) {
        return c.value(QLatin1String("name")).toString() == name && c.value(QLatin1String("value")) == "kept";
    });
}

QStringList partialFilesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".zebdocs-*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestE2eShutdown : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theDesktopEndsTheClientInOrder_data();
    void theDesktopEndsTheClientInOrder();
    void aSecondSignalEndsItAtOnce();

private:
    /** A client whose transfers go through the relay; pages and sign-in go to the service. */
    std::unique_ptr<ZebE2eClient> clientBehindRelay();
    /** Downloads the large file from the home page into the desktop folder. */
    bool startLargeDownload(ZebE2eClient& client, ZebCdpPage& home, QString* why);

    std::unique_ptr<ZebE2eFixture> m_fixture;
    std::unique_ptr<ZebTestRelay> m_relay;
};

void TestE2eShutdown::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
}

void TestE2eShutdown::init() {
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
    m_relay = std::make_unique<ZebTestRelay>(quint16(QUrl(m_fixture->service().origin()).port()));
    QVERIFY(m_relay->listen());
}

void TestE2eShutdown::cleanup() {
    ZebE2eX11::saveScreenIfFailed(QStringLiteral("tst_e2e_shutdown"));
    m_fixture.reset();
    m_relay.reset();
}

std::unique_ptr<ZebE2eClient> TestE2eShutdown::clientBehindRelay() {
    auto client = m_fixture->client();
    QSettings(client->home() + QStringLiteral("/zebdocs.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("service/drive"),
                  QStringLiteral("http://127.0.0.1:%1").arg(m_relay->port()));
    QDir().mkpath(client->home() + QStringLiteral("/Desktop")); // where the folder dialog starts
    return client;
}

bool TestE2eShutdown::startLargeDownload(ZebE2eClient& client, ZebCdpPage& home, QString* why) {
    // The row's "下载" button, marked so that a real click can find it.
    const QString mark = QStringLiteral("(() => { const name = document.querySelector('span[title=\"%1\"]');"
                                        " if (!name) return false;"
                                        " const button = [...name.closest('tr').querySelectorAll('button')]"
                                        "     .find(b => b.textContent === '下载');"
                                        " if (button) button.id = 'e2e-download'; return !!button; })()")
                             .arg(kLargeFile);
    if (!home.waitFor(mark, 60000)) {
        *why = QStringLiteral("the home page lists no %1").arg(kLargeFile);
        return false;
    }
    if (!ZebE2eFlows::click(home, QStringLiteral("#e2e-download"), why))
        return false;
    quint32 dialog = 0;
    if (!QTest::qWaitFor([&] { return (dialog = ZebE2eX11::windowTitled(QStringLiteral("下载到"))) != 0; },
                         60000)) {
        *why = QStringLiteral("no folder dialog");
        return false;
    }
    // The dialog opens on the desktop folder: choosing it as it stands is what most users do.
    const QString desktop = client.home() + QStringLiteral("/Desktop");
    if (!ZebE2eX11::activate(dialog) ||
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                      QStringLiteral("20"), desktop + QLatin1Char('/')}) !=
            0 ||
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}) !=
            0) {
        *why = QStringLiteral("cannot answer the folder dialog");
        return false;
    }
    if (!QTest::qWaitFor([&] { return ZebE2eX11::windowTitled(QStringLiteral("下载到")) == 0; }, 30000)) {
        *why = QStringLiteral("the folder dialog stays");
        return false;
    }
    return true;
}

void TestE2eShutdown::theDesktopEndsTheClientInOrder_data() {
    // signo 0: the session manager's logout (save yourself for a shutdown, then die). To the
    // group: the engine's processes get the signal too, as from a terminal.
    QTest::addColumn<int>("signo");
    QTest::addColumn<bool>("toGroup");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("SIGTERM") << SIGTERM << false << QStringLiteral("shutdown: SIGTERM received");
    QTest::newRow("SIGINT, Ctrl+C") << SIGINT << true << QStringLiteral("shutdown: SIGINT received");
    QTest::newRow("SIGHUP, terminal closed") << SIGHUP << true << QStringLiteral("shutdown: SIGHUP received");
    const QString saving = QStringLiteral("session manager: asked to save before the session ends");
    QTest::newRow("session logout") << 0 << false << saving;
}

void TestE2eShutdown::theDesktopEndsTheClientInOrder() {
    QFETCH(int, signo);
    QFETCH(bool, toGroup);
    QFETCH(QString, firstLine);
    const QStringList documents{QStringLiteral("项目计划.docx"), QStringLiteral("预算表.xlsx")};
    const QStringList titles{QStringLiteral("项目计划"), QStringLiteral("预算表")};
    const QString cookie = QStringLiteral("e2eEnd") + token();
    const QString marker = QStringLiteral("e2eMarker") + token();
    auto client = clientBehindRelay();
    client->setOwnProcessGroup(toGroup);
    const QString desktop = client->home() + QStringLiteral("/Desktop");
    QString why;
    QByteArray expectedSha;
    qint64 expectedSize = 0;
    QProcess sessionManager;
    QByteArray said; // what the session manager printed
    if (!signo) {
        sessionManager.start(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/zeb_e2e_session_manager"));
        QTRY_VERIFY_WITH_TIMEOUT((said += sessionManager.readAllStandardOutput()).contains('\n'), 20000);
        QVERIFY2(said.startsWith("SESSION_MANAGER="), said.constData());
        client->setEnvironment(QStringLiteral("SESSION_MANAGER"),
                               QString::fromLocal8Bit(said.mid(16, said.indexOf('\n') - 16)));
    }
    {
        QVERIFY(client->start());
        QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
        const quint32 main = m_fixture->signIn(*client);
        QVERIFY2(main, qPrintable(m_fixture->error()));
        const ZebCdpEndpoint endpoint(client->debugPort());
        for (const QString& name : documents) {
            ZebCdpTarget document;
            QVERIFY2(ZebE2eFlows::openDocument(endpoint, name, &document, &why), qPrintable(why));
            QTRY_VERIFY_WITH_TIMEOUT(client->storedTabTitles().contains(QFileInfo(name).completeBaseName()),
                                     60000);
            QVERIFY(ZebE2eFlows::showHomeTab(main));
        }
        ZebCdpPage home;
        QVERIFY2(ZebE2eFlows::openPage(endpoint, QStringLiteral("from=loft"), home, 60000, &why),
                 qPrintable(why));
        QVERIFY(home.waitFor(QStringLiteral("document.visibilityState === 'visible'"), 60000));

        // What the service holds, as the page's own API gives it.
        const QJsonObject large =
            home.evaluate(
                    QStringLiteral("Zeb.api('GET', '/api/v1/groups').then(g => Zeb.api('GET',"
                                   " '/api/v1/files?groupid=' + g.data.groups[0].groupid + '&parentid=0'))"
                                   ".then(r => r.data.items.find(i => i.fname === '%1'))")
                        .arg(kLargeFile))
                .toObject();
        expectedSha = large.value(QLatin1String("sha256")).toString().toLatin1();
        expectedSize = large.value(QLatin1String("fsize")).toInteger();
        QVERIFY2(expectedSize > 8 * 1024 * 1024, QJsonDocument(large).toJson().constData());

        // A download held after its first 4 MiB, so that it is running when the signal comes.
        m_relay->setBudget(4 * 1024 * 1024);
        QVERIFY2(startLargeDownload(*client, home, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(m_relay->answerBytes() >= 4 * 1024 * 1024, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(partialFilesIn(desktop).size() == 1, 30000);

        // A cookie that the engine's store holds but has not written yet, and a line of
        // log still on its way.
        home.evaluate(QStringLiteral("document.cookie = '%1=kept; max-age=86400; path=/'").arg(cookie));
        QTRY_VERIFY_WITH_TIMEOUT(hasCookie(home, m_fixture->service().origin() + '/', cookie), 20000);
        home.evaluate(QStringLiteral("Zeb.call('%1', {}), true").arg(marker));
        QElapsedTimer ending;
        ending.start();
        if (toGroup) {
            client->sendSignalToGroup(signo);
        } else if (signo) {
            client->sendSignal(signo);
        } else {
            QVERIFY((said += sessionManager.readAllStandardOutput()).contains("registered"));
            sessionManager.write("logout\n");
        }
        QVERIFY(client->waitForExit(ZebE2eFixture::kTimeoutMs));
        const qint64 took = ending.elapsed();
        QVERIFY2(!client->crashed(), qPrintable(client->output().right(3000)));
        QCOMPARE(client->exitCode(), 0);
        QVERIFY2(took < kShutdownBoundMs, qPrintable(QString::number(took)));
    }
    if (!signo) {
        // The client saved itself, told how to start it again, and ended when told to die.
        QTRY_VERIFY_WITH_TIMEOUT((said += sessionManager.readAllStandardOutput()).contains("closed\n"),
                                 20000);
        QVERIFY2(said.contains("save-yourself-done 1\ndie\n"), said.constData());
        QVERIFY2(said.contains("restart-command ") && said.contains(" -session "), said.constData());
    }
    const QString log = client->log();
    const QStringList order{firstLine,
                            QStringLiteral("main loop ended: 0"),
                            QStringLiteral("shutdown: windows closed"),
                            QStringLiteral("shutdown: session ended"),
                            QStringLiteral("shutdown: browser runtime stopped"),
                            QStringLiteral("shutdown: core service stopped")};
    QCOMPARE(client->logLinesEndingWith(order), order);
    QVERIFY2(log.contains(QStringLiteral("cefQuery ") + marker), qPrintable(log.right(3000)));
    QCOMPARE(partialFilesIn(desktop).size(), 1); // the download stopped where it was
    QVERIFY(!QFileInfo::exists(desktop + QLatin1Char('/') + kLargeFile));

    // The next start: the stored session, both tabs, the cookie, and the rest of the file.
    // After a logout, the start a session manager makes with the restart command it was given.
    QStringList arguments;
    if (!signo) {
        const int from = said.indexOf("restart-command ");
        arguments = QString::fromLocal8Bit(said.mid(from, said.indexOf('\n', from) - from))
                        .split(QLatin1Char(' '))
                        .mid(2);
        QCOMPARE(arguments.size(), 2);
        QCOMPARE(arguments.first(), QStringLiteral("-session"));
    }
    m_relay->setBudget(-1);
    QVERIFY(client->start(arguments));
    QVERIFY2(m_fixture->waitForMainWindow(*client), qPrintable(m_fixture->error()));
    const ZebCdpEndpoint endpoint(client->debugPort());
    QTRY_COMPARE_WITH_TIMEOUT(client->storedTabTitles(), titles, 60000);
    int documentPages = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            documentPages = 0;
            for (const ZebCdpTarget& t : endpoint.pages())
                documentPages += QUrl(t.url).path().startsWith(QLatin1String("/doc/")) ? 1 : 0;
            return documentPages == 2;
        }(),
        ZebE2eFixture::kTimeoutMs);
    ZebCdpPage home;
    QVERIFY2(ZebE2eFlows::openPage(endpoint, QStringLiteral("from=loft"), home, 60000, &why),
             qPrintable(why));
    QVERIFY(hasCookie(home, m_fixture->service().origin() + '/', cookie));
    QVERIFY(home.evaluate(QStringLiteral("document.cookie.includes('%1=kept')").arg(cookie)).toBool());

    const QString saved = desktop + QLatin1Char('/') + kLargeFile;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(saved).size() == expectedSize && partialFilesIn(desktop).isEmpty(),
                             ZebE2eFixture::kTimeoutMs);
    QCOMPARE(sha256Of(saved), expectedSha);
    // Continued, not started again: the second run asked for the bytes after the first 4 MiB only.
    bool ranged = false;
    for (const QByteArray& head : m_relay->requestHeads())
        ranged = ranged || (head.contains("/content") && head.toLower().contains("\r\nrange: bytes="));
    QVERIFY(ranged);
    QVERIFY2(m_fixture->closeAndWait(*client), qPrintable(m_fixture->error()));
}

void TestE2eShutdown::aSecondSignalEndsItAtOnce() {
    auto client = m_fixture->client();
    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
    QVERIFY2(m_fixture->signIn(*client), qPrintable(m_fixture->error()));
    // The second as soon as the first has reached the client: its shut-down takes tens of
    // milliseconds, and a signal sent while the same one is still pending would be merged.
    client->sendSignal(SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return !signalPending(client->pid(), SIGTERM); }, 30000));
    client->sendSignal(SIGTERM);
    QVERIFY(client->waitForExit(ZebE2eFixture::kTimeoutMs));
    QVERIFY(client->crashed());
    QCOMPARE(client->exitCode(), SIGTERM);
    const QString log = client->log();
    QVERIFY2(log.contains(QStringLiteral("shutdown: a second signal after SIGTERM, ending at once")),
             qPrintable(log.right(3000)));
    QVERIFY(!log.contains(QStringLiteral("shutdown: core service stopped")));
    QDirIterator dumps(client->home(), {QStringLiteral("*.dmp")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY2(!dumps.hasNext(), qPrintable(dumps.hasNext() ? dumps.next() : QString()));
}

int main(int argc, char** argv) {
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TestE2eShutdown test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_shutdown.moc"
