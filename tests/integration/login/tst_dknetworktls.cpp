// The login window in the real engine and DkCore against the reference service over HTTPS,
// with certificates of a test authority that the settings' CA file names: a sound certificate
// signs in and downloads; one of an unknown issuer, for another host or expired stops the page
// with the certificate sentence and fails DkCore's calls before any request reaches the service.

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
#include "dknetworksetup.h"
#include "dktestlisteners.h"
#include "dktestreceiver.h"
#include "dktestservice.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"
#include "zebtestwebengine.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace DkCore;

namespace {

constexpr int kEngineTimeout = kZebEngineTimeoutMs;
constexpr int kPhoneItem = 3;
// The page's error text and DkCore's errMsg are compared with the same sentence.
const QString kCertificateSentence = QStringLiteral("服务的安全证书有问题，无法安全连接");

} // namespace

// The tests share one service, engine and DkCore, started in initTestCase, while init and cleanup
// give each test its own window and sign DkCore out. The certificate is changed by restarting the
// service, so a test that does it has to put the good one back.
class TestDkNetworkTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void trustedCertificateSignsInAndDownloads();
    void certificateErrorStopsPageAndCore_data();
    void certificateErrorStopsPageAndCore();

private:
    IDkCoreServer& core() { return *DkCoreLoader::instance().getDkCoreServer(); }
    DkLoginWebView* phoneView() const;
    /** Signs DkCore in with an ssid of the service; the session id, or empty. */
    QString signIn();
    bool restartWith(const QString& certificate);

    QTemporaryDir m_certificates;
    QTemporaryDir m_config;
    DkTestService m_service;
    DkTestReceiver m_receiver;
    DkListenerProbe m_probe;
    std::unique_ptr<DkLoginMainWindow> m_window;
};

void TestDkNetworkTls::initTestCase() {
    // No keyring here: DkCore keeps the session in memory.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tls-test-bus");
    // The script has to leave ca.pem, the good pair and a .pem and .key for each row of
    // certificateErrorStopsPageAndCore_data in the folder. execute() waits for it and returns its
    // exit code, or a negative number if it could not run.
    QCOMPARE(QProcess::execute(QStringLiteral("bash"),
                               {qEnvironmentVariable("ZEB_SOURCE_DIR") + QStringLiteral("/scripts/tls-certs"),
                                m_certificates.path()}),
             0);
    m_service.useTls(m_certificates.filePath(QStringLiteral("good.pem")),
                     m_certificates.filePath(QStringLiteral("good.key")));
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    QVERIFY(m_service.origin().startsWith(QLatin1String("https://")));
    const QString ini = m_config.filePath(QStringLiteral("zebdocs.ini"));
    QVERIFY(m_service.useAsClientSettings(ini));
    {
        // caFile is added to the ini before applyTrust() is called, and the end of the block makes
        // QSettings write it out by then. The trust is applied before the engine and DkCore start.
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("network/caFile"),
                          m_certificates.filePath(QStringLiteral("ca.pem")));
    }
    QCOMPARE(DkNetworkSetup::applyTrust(), QString());
    DkAllCommon::initRcc(QStringLiteral("1.5"));
    QCOMPARE(DkCefLoader::instance().init(), -1);
    DkCoreLoader::instance().init();
    QVERIFY(DkCoreLoader::instance().getDkCoreServer());
    core().account().addLoginStateListener(&m_probe);
    core().setTransferReceiver(&m_receiver);
}

void TestDkNetworkTls::cleanupTestCase() {
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
    // initTestCase may have stopped before DkCore was loaded; core() would then dereference a null
    // pointer.
    if (DkCoreLoader::instance().getDkCoreServer())
        core().account().removeLoginStateListener(&m_probe);
    DkCefLoader::instance().uninit();
    DkCoreLoader::instance().uninit();
}

void TestDkNetworkTls::init() {
    m_window = std::make_unique<DkLoginMainWindow>();
    m_window->showLoginWindow(QGuiApplication::primaryScreen()->geometry());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestDkNetworkTls::cleanup() {
    if (core().account().loginState().state == DkLoginState::LoggedIn) {
        // The spy exists before logout() is called, so the event cannot slip by; waiting for it
        // keeps a late sign-out from reaching the next test.
        QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
        core().account().logout(false);
        QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 20000);
    }
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
}

DkLoginWebView* TestDkNetworkTls::phoneView() const {
    // Looked up anew at each call, because the view belongs to the window of the running test.
    DkLoginContentView* content = m_window->contentView();
    return content->pageOf(content->items().at(kPhoneItem))->webView();
}

QString TestDkNetworkTls::signIn() {
    const QString ssid = m_service.ssidFor(1, QStringLiteral("qq-zhang"));
    // Both a missing ssid and a refused login end in an empty string, so callers check for that
    // alone.
    if (ssid.isEmpty() || !dkRunOnPool([&] { return core().account().loginWithSsid(ssid); }).ok())
        return {};
    QString sessionId;
    core().account().sessionId(sessionId);
    return sessionId;
}

bool TestDkNetworkTls::restartWith(const QString& certificate) {
    // The old process has to go first, as the new one takes over its port; the client's settings
    // were written once, in initTestCase, and the address in them has to stay valid. useTls()
    // comes before start(): "expired" selects expired.pem and expired.key.
    m_service.kill();
    m_service.useTls(m_certificates.filePath(certificate + QStringLiteral(".pem")),
                     m_certificates.filePath(certificate + QStringLiteral(".key")));
    QString why;
    if (!m_service.start(why, m_service.port())) {
        qWarning("%s", qPrintable(why));
        return false;
    }
    return true;
}

void TestDkNetworkTls::trustedCertificateSignsInAndDownloads() {
    QTest::mouseClick(m_window->contentView()->items().at(kPhoneItem), Qt::LeftButton);
    QVERIFY2(DkLoginPage::waitForPage(phoneView(), QStringLiteral("/v1/accountlogin"), kEngineTimeout),
             qPrintable(DkLoginPage::path(phoneView())));
    // No error page made yet and one that is hidden both count as no error.
    QVERIFY(!phoneView()->errorPage() || !phoneView()->errorPage()->isVisible());

    const QString sessionId = signIn();
    QVERIFY(!sessionId.isEmpty());

    QJsonObject small;
    // The listing is fetched with DkCore's session id, so it also shows that the service accepts
    // that session. It supplies the id, size and hash to check the download against.
    const DkTestReply files =
        m_service.call("GET", QStringLiteral("/api/v1/files?groupid=1&parentid=0"), {}, sessionId);
    for (const QJsonValue& value : files.data.value(QLatin1String("items")).toArray()) {
        if (value.toObject().value(QLatin1String("fname")).toString() == QStringLiteral("产品手册.pdf"))
            small = value.toObject();
    }
    QVERIFY2(!small.isEmpty(), QJsonDocument(files.data).toJson().constData());
    QTemporaryDir target;
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    core().downloadFiles({dkDownloadRecord(small.value(QLatin1String("id")).toString(),
                                           small.value(QLatin1String("fname")).toString(),
                                           small.value(QLatin1String("fsize")).toInteger())},
                         target.path());
    const QJsonObject last = dkFinalDownloadState(spy, small.value(QLatin1String("id")).toString());
    QCOMPARE(last.value(QLatin1String("state")).toString(), QStringLiteral("done"));
    // The path is taken from the final state rather than put together from folder and name.
    // toHex() gives lower-case digits, so the service's sha256 has to be in that form.
    QFile file(last.value(QLatin1String("savePath")).toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex(),
             small.value(QLatin1String("sha256")).toString().toLatin1());
}

void TestDkNetworkTls::certificateErrorStopsPageAndCore_data() {
    QTest::addColumn<QString>("certificate");
    // The values are base names of certificate files for restartWith().
    QTest::newRow("unknown issuer") << "unknown";
    QTest::newRow("another host") << "wronghost";
    QTest::newRow("expired") << "expired";
}

void TestDkNetworkTls::certificateErrorStopsPageAndCore() {
    QFETCH(QString, certificate);
    QVERIFY(!signIn().isEmpty()); // a session from before, so that a download is tried at all
    QVERIFY(restartWith(certificate));
    // Puts the good certificate back on every way out, a failed check included. It runs before
    // cleanup(), so that the logout there and the next row's signIn() meet a service whose
    // certificate they accept.
    const auto restore = qScopeGuard([this] { QVERIFY(restartWith(QStringLiteral("good"))); });

    QTest::mouseClick(m_window->contentView()->items().at(kPhoneItem), Qt::LeftButton);
    DkLoginWebView* view = phoneView();
    QTRY_VERIFY_WITH_TIMEOUT(view->errorPage() && view->errorPage()->isVisible(), kEngineTimeout);
    QCOMPARE(view->errorPage()->message(), kCertificateSentence);

    QTemporaryDir target;
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    // The record is made up: the handshake fails before the service could be asked for the file,
    // so id 1 need not exist there.
    core().downloadFiles({dkDownloadRecord(QStringLiteral("1"), QStringLiteral("说明.txt"), 10)},
                         target.path());
    const QJsonObject last = dkFinalDownloadState(spy, QStringLiteral("1"));
    QCOMPARE(last.value(QLatin1String("state")).toString(), QStringLiteral("failed"));
    QCOMPARE(last.value(QLatin1String("errCode")).toString(), QStringLiteral("CertificateError"));
    // A certificate error is final: the download must not be waiting for another try.
    QVERIFY(!last.value(QLatin1String("retrying")).toBool());

    const DkResponseBean<bool> signedIn =
        dkRunOnPool([&] { return core().account().loginWithSsid(QStringLiteral("ssid-never-sent")); });
    QCOMPARE(signedIn.errCode, QStringLiteral("CertificateError"));
    QCOMPARE(signedIn.errMsg, kCertificateSentence);
    // The handshakes failed: not one request reached the service's log.
    QCoreApplication::processEvents();
    // A logged request is recognised by the space before its path, as in "GET /v1/accountlogin".
    // The events handled above let output of the service that is still waiting reach the log
    // first.
    QVERIFY2(!m_service.requestLog().contains(" /"), m_service.requestLog().constData());
}

ZEB_WEBENGINE_TEST_MAIN(TestDkNetworkTls)
#include "tst_dknetworktls.moc"
