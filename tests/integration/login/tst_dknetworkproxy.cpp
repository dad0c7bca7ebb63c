// The proxy choice of the settings in the real engine and the real DkCore, with a real proxy
// (tinyproxy on a free port): the login page, DkCore's sign-in, user information and a download
// all pass through it (its own log shows each); a second process whose settings exclude the
// service's host sends none of them through it. A proxy that is not there gives the error page
// naming it, and so does one that asks for a password the user declines to give, which fails
// DkCore's calls with a proxy error.

#include "dkcefloader.h"
#include "dkcoreloader.h"
#include "dkdownloadstates.h"
#include "dkerrorpage.h"
#include "dkfolders.h"
#include "dklogincontenttab.h"
#include "dklogincontentview.h"
#include "dkloginmainwindow.h"
#include "dkloginpage.h"
#include "dklogintypeitem.h"
#include "dkloginwebview.h"
#include "dktestlisteners.h"
#include "dktestreceiver.h"
#include "dktestservice.h"
#include "icef.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"
#include "zebtestwebengine.h"

#include <QApplication>
#include <QDialog>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

using namespace DkCore;

namespace {

constexpr int kEngineTimeout = kZebEngineTimeoutMs;
// Counted from 0 in contentView()->items(), so this picks the fourth entry; clientRun uses it both
// to click the item and to find the page that belongs to it.
constexpr int kPhoneItem = 3;

/**
 * Declines each proxy question as the user's "取消" does. The question holds the request that
 * asked in a local event loop, so the answer comes from a timer, which runs in that loop too.
 */
class ProxyQuestionDecliner final : public QObject {
public:
    // Every 50 ms the timer looks through the top-level windows for a visible dialog with the
    // proxy question's title. reject() hides the dialog, so the visibility check keeps the next
    // tick from counting the same question twice. The object has to live on the GUI thread, whose
    // widgets it reads.
    ProxyQuestionDecliner() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (dialog && dialog->isVisible() &&
                    dialog->windowTitle() == QStringLiteral("代理服务器需要登录")) {
                    dialog->reject();
                    ++declined;
                }
            }
        });
        m_timer.start(50);
    }
    int declined = 0;

private:
    QTimer m_timer;
};

// Listening on port 0 lets the system choose a free port. The server closes as the function
// returns, so it no longer listens there: Proxy::start puts tinyproxy on such a port, and
// proxyThatIsNotThere counts on nobody answering. 0 means that listening failed.
int freePort() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

/** tinyproxy of the system on a free loopback port, logging every request it forwards. */
class Proxy final {
public:
    /** withPassword: it asks for one (Basic authentication), which nobody here gives. */
    bool start(const QString& folder, bool withPassword = false) {
        m_log = folder + QStringLiteral("/proxy.log");
        m_port = freePort();
        QFile config(folder + QStringLiteral("/tinyproxy.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        // The two-argument arg() fills %2 and %3 in one pass, so percent signs in the log's path
        // are not taken for another placeholder. LogLevel Connect keeps the request lines that
        // requests() reads. The BasicAuth line is present with withPassword alone.
        config.write(
            QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2\"\nLogLevel Connect\n"
                           "MaxClients 100\nAllow 127.0.0.1\nDisableViaHeader Yes\n%3")
                .arg(m_port)
                .arg(m_log, withPassword ? QStringLiteral("BasicAuth zeb-user zeb-secret\n") : QString())
                .toUtf8());
        config.close();
        // tinyproxy running as root gives its rights up to nobody, who must write the log.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("tinyproxy"),
                        {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
        if (!m_process.waitForStarted(10000))
            return false;
        // A started process need not be listening yet, so connections are tried until one
        // succeeds. If refusals come back at once, 200 rounds of 50 ms give about 10 seconds; if
        // each attempt also uses its full 100 ms, about 30.
        for (int i = 0; i < 200; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (probe.waitForConnected(100))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    ~Proxy() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    int port() const { return m_port; }
    /** The requests the proxy forwarded, as "METHOD URL" of its log. */
    QStringList requests() const {
        QFile file(m_log);
        QStringList found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const int at = line.indexOf("): ");
            if (line.contains("Request (file descriptor") && at > 0)
                found << QString::fromUtf8(line.mid(at + 3)).section(QLatin1Char(' '), 0, 1);
        }
        return found;
    }

private:
    QProcess m_process;
    QString m_log;
    int m_port = 0;
};

} // namespace

// Two processes share this class. The parent starts the service and both proxies, and each of its
// four tests calls runClient, which starts the same program again for clientRun. That process has
// its own settings file, engine and DkCore, so one test's proxy choice cannot stay in force for
// the next. The parent judges by the client's result and, in two tests, also by the proxy's log.
class TestDkNetworkProxy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pageAndCorePassThroughTheProxy();
    void excludedHostGoesDirect();
    void proxyThatIsNotThere();
    void proxyPasswordDeclined();

    /** The client's part of the two tests above, run by them in a process of its own. */
    void clientRun();

private:
    IDkCoreServer& core() { return *DkCoreLoader::instance().getDkCoreServer(); }
    /** Runs clientRun in a new process with these [network] settings; its output on failure. */
    QString runClient(const QMap<QString, QString>& network, const QString& expectation);

    QTemporaryDir m_folder;
    DkTestService m_service;
    std::unique_ptr<Proxy> m_proxy;
    std::unique_ptr<Proxy> m_passwordProxy;
    // A folder apart from m_folder, because Proxy::start uses the same two file names,
    // tinyproxy.conf and proxy.log, in whichever folder it gets.
    QTemporaryDir m_passwordProxyFolder;
    QString m_fileId;
};

void TestDkNetworkProxy::initTestCase() {
    if (qEnvironmentVariableIsSet("ZEB_PROXY_CLIENT"))
        return; // the client's process: its settings and service come from the parent
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    m_proxy = std::make_unique<Proxy>();
    QVERIFY(m_proxy->start(m_folder.path()));
    m_passwordProxy = std::make_unique<Proxy>();
    QVERIFY(m_passwordProxy->start(m_passwordProxyFolder.path(), true));
    // The inner call trades an ssid for a session id and is evaluated first; the outer call lists
    // the files with it. DkCore takes no part, as the parent does not load it.
    const DkTestReply files = m_service.call("GET", QStringLiteral("/api/v1/files?groupid=1&parentid=0"), {},
                                             m_service
                                                 .call("POST", QStringLiteral("/api/v1/session/ssid"),
                                                       {{"ssid", m_service.ssidFor(1, "qq-zhang")}})
                                                 .data.value("sessionId")
                                                 .toString());
    for (const QJsonValue& value : files.data.value(QLatin1String("items")).toArray()) {
        if (value.toObject().value(QLatin1String("fname")).toString() == QStringLiteral("产品手册.pdf"))
            m_fileId = value.toObject().value(QLatin1String("id")).toString();
    }
    QVERIFY(!m_fileId.isEmpty());
}

// Ends both proxies while the folders with their logs still exist. In the client's process the
// pointers are null and reset() does nothing.
void TestDkNetworkProxy::cleanupTestCase() {
    m_proxy.reset();
    m_passwordProxy.reset();
}

// Hands the client its task in two ways: the network settings go into an ini file, the rest into
// environment variables. An empty result means that the client passed; otherwise the text is what
// the calling test prints.
QString TestDkNetworkProxy::runClient(const QMap<QString, QString>& network, const QString& expectation) {
    const QUrl proxy(network.value(QStringLiteral("proxy")));
    const QString ini = m_folder.filePath(QStringLiteral("client-%1.ini").arg(expectation));
    if (!m_service.useAsClientSettings(ini))
        return QStringLiteral("settings not written");
    {
        // Added after useAsClientSettings has written the service's part. The block ends before
        // the client starts, because QSettings writes pending values to the file at the latest in
        // its destructor.
        QSettings settings(ini, QSettings::IniFormat);
        for (auto it = network.begin(); it != network.end(); ++it)
            settings.setValue(QStringLiteral("network/") + it.key(), it.value());
    }
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEBDOCS_CONFIG"), ini);
    // Serves two ends: being set makes the client's initTestCase return early, and its value picks
    // the branch in clientRun.
    env.insert(QStringLiteral("ZEB_PROXY_CLIENT"), expectation);
    env.insert(QStringLiteral("ZEB_PROXY_SSID"), m_service.ssidFor(1, QStringLiteral("qq-zhang")));
    env.insert(QStringLiteral("ZEB_PROXY_FILE"), m_fileId);
    env.insert(QStringLiteral("ZEB_PROXY_NAME"), QStringLiteral("%1:%2").arg(proxy.host()).arg(proxy.port()));
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        env.remove(QLatin1String(name));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    // A test function's name as argument makes QtTest run that function alone, between
    // initTestCase and cleanupTestCase.
    client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("clientRun")});
    if (!client.waitForFinished(400000))
        return QStringLiteral("the client did not end");
    const QByteArray output = client.readAll();
    // QtTest exits with the number of failed tests, so 0 is a pass; a client ended by a signal has
    // a non-zero code on Unix.
    if (client.exitCode() == 0)
        return QString();
    // Keeps the lines that say what failed and where. A crash may print none of them, and then the
    // last 3000 bytes of the output are returned instead.
    QString failures;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("FAIL!") || line.startsWith("   Loc:") || line.startsWith("   Actual") ||
            line.startsWith("   Expected"))
            failures += QString::fromUtf8(line) + QLatin1Char('\n');
    }
    return failures.isEmpty() ? QString::fromUtf8(output.right(3000)) : failures;
}

void TestDkNetworkProxy::pageAndCorePassThroughTheProxy() {
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(m_proxy->port());
    // The log is shared with other tests, so the count before the run marks where the client's
    // requests begin: with 4 lines before, mid(4) starts at the fifth.
    const int before = m_proxy->requests().size();
    const QString failure = runClient({{QStringLiteral("proxy"), proxy}}, QStringLiteral("through"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QStringList requests = m_proxy->requests().mid(before);
    const QString origin = m_service.origin();
    // One request from the page, one from DkCore's sign-in and one for the file. A plain-HTTP
    // proxy is given the absolute URL, so the origin is part of the line; the prefix match leaves
    // room for a query or a longer path.
    for (const QString& wanted :
         {QStringLiteral("GET ") + origin + QStringLiteral("/v1/accountlogin"),
          QStringLiteral("POST ") + origin + QStringLiteral("/api/v1/session/ssid"),
          QStringLiteral("GET ") + origin + QStringLiteral("/api/v1/files/") + m_fileId})
        QVERIFY2(std::any_of(requests.begin(), requests.end(),
                             [&](const QString& r) { return r.startsWith(wanted); }),
                 qPrintable(wanted + QStringLiteral(" not in the proxy's log:\n") + requests.join('\n')));
}

void TestDkNetworkProxy::excludedHostGoesDirect() {
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(m_proxy->port());
    const int before = m_proxy->requests().size();
    const QString failure =
        runClient({{QStringLiteral("proxy"), proxy},
                   {QStringLiteral("noProxy"), QStringLiteral("example.org,127.0.0.0/8")}},
                  QStringLiteral("direct"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QStringList through = m_proxy->requests().mid(before);
    QVERIFY2(through.isEmpty(), qPrintable(through.join('\n')));
}

void TestDkNetworkProxy::proxyThatIsNotThere() {
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(freePort());
    const QString failure = runClient({{QStringLiteral("proxy"), proxy}}, QStringLiteral("unreachable"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestDkNetworkProxy::proxyPasswordDeclined() {
    // The address carries no user name or password, so the proxy's demand leads to the question
    // that the client's ProxyQuestionDecliner turns down.
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(m_passwordProxy->port());
    const QString failure = runClient({{QStringLiteral("proxy"), proxy}}, QStringLiteral("declined"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestDkNetworkProxy::clientRun() {
    const QString expectation = qEnvironmentVariable("ZEB_PROXY_CLIENT");
    if (expectation.isEmpty())
        QSKIP("the client's part, run by the other tests in a process of its own");
    // No keyring here: DkCore keeps the session in memory.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/proxy-test-bus");
    DkAllCommon::initRcc(QStringLiteral("1.5"));
    QCOMPARE(DkCefLoader::instance().init(), -1);
    DkCoreLoader::instance().init();
    QVERIFY(DkCoreLoader::instance().getDkCoreServer());
    // As the application does: DkCore's proxy questions serve the pages too.
    DkCefLoader::instance().cef()->setProxyAuthenticator(core().proxyAuthenticator());
    // Runs on each return below, after the window is gone. The pool is drained first because its
    // tasks call into DkCore, and the engine gives up DkCore's authenticator before DkCore is
    // unloaded.
    const auto done = qScopeGuard([] {
        QThreadPool::globalInstance()->waitForDone();
        DkCefLoader::instance().cef()->setProxyAuthenticator(nullptr);
        DkCefLoader::instance().uninit();
        DkCoreLoader::instance().uninit();
    });
    DkTestReceiver receiver;
    core().setTransferReceiver(&receiver);
    {
        DkLoginMainWindow window;
        window.showLoginWindow(QGuiApplication::primaryScreen()->geometry());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.contentView()->items().at(kPhoneItem), Qt::LeftButton);
        DkLoginWebView* view =
            window.contentView()->pageOf(window.contentView()->items().at(kPhoneItem))->webView();
        if (expectation == QLatin1String("declined")) {
            // Each request that meets the proxy asks, the page's and then DkCore's.
            ProxyQuestionDecliner user;
            QTRY_VERIFY_WITH_TIMEOUT(view->errorPage() && view->errorPage()->isVisible(), kEngineTimeout);
            QCOMPARE(view->errorPage()->message(),
                     QStringLiteral("代理服务器 %1 需要用户名和密码，请重试或检查代理设置")
                         .arg(qEnvironmentVariable("ZEB_PROXY_NAME")));
            QCOMPARE(user.declined, 1);
            // Started on a pool thread so that the main thread keeps its event loop running in the
            // check below: the question is a dialog of the GUI thread, and the decliner's timer
            // runs there too. A blocking wait here would leave the question unanswered.
            QFuture<DkResponseBean<bool>> signedIn = QtConcurrent::run(
                [&] { return core().account().loginWithSsid(qEnvironmentVariable("ZEB_PROXY_SSID")); });
            QTRY_VERIFY_WITH_TIMEOUT(signedIn.isFinished(), kEngineTimeout);
            QCOMPARE(signedIn.result().errCode, QStringLiteral("ProxyAuthError"));
            // The second question shows that the page's refusal is not carried over to DkCore's
            // call.
            QCOMPARE(user.declined, 2);
            return;
        }
        if (expectation == QLatin1String("unreachable")) {
            QTRY_VERIFY_WITH_TIMEOUT(view->errorPage() && view->errorPage()->isVisible(), kEngineTimeout);
            QCOMPARE(view->errorPage()->message(), QStringLiteral("无法连接到代理服务器 %1，请检查代理设置")
                                                       .arg(qEnvironmentVariable("ZEB_PROXY_NAME")));
            const DkResponseBean<bool> signedIn = dkRunOnPool(
                [&] { return core().account().loginWithSsid(qEnvironmentVariable("ZEB_PROXY_SSID")); });
            QCOMPARE(signedIn.errCode, QStringLiteral("NetworkError"));
            return;
        }
        QVERIFY2(DkLoginPage::waitForPage(view, QStringLiteral("/v1/accountlogin"), kEngineTimeout),
                 qPrintable(DkLoginPage::path(view)));
    }
    const DkResponseBean<bool> signedIn =
        dkRunOnPool([&] { return core().account().loginWithSsid(qEnvironmentVariable("ZEB_PROXY_SSID")); });
    QVERIFY2(signedIn.ok(), qPrintable(signedIn.errCode));
    QTemporaryDir target;
    QSignalSpy spy(&receiver, &DkTestReceiver::download);
    const QString fileId = qEnvironmentVariable("ZEB_PROXY_FILE");
    core().downloadFiles({dkDownloadRecord(fileId, QStringLiteral("产品手册.pdf"), 1063)}, target.path());
    QCOMPARE(dkFinalDownloadState(spy, fileId).value(QLatin1String("state")).toString(),
             QStringLiteral("done"));
}

ZEB_WEBENGINE_TEST_MAIN(TestDkNetworkProxy)
#include "tst_dknetworkproxy.moc"
