#include "cef_runtime_loader.h"
#include "dkcefapp.h"
#include "dkcefctrl.h"
#include "dkfolders.h"
#include "dklog.h"
#include "dksettings.h"

#include <QFile>
#include <QLibrary>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using DkCef::DkCefApp;
using DkCef::DkCefCtrl;

// Runs with the build's settings: the cookie URL is the https service domain with a leading dot.
class TstDkCefCtrl : public QObject {
    Q_OBJECT

private slots:
    void userAgent();
    void serviceCookies_data();
    void serviceCookies();
    void initTestCase();
    void startsOnceAndStopsOnce();
    void failedStartIsReportedAndFinal();
    void unusableCacheFolderKeepsTheCacheInMemory();
    void renderProcessHandlerIsMadeOnce();
};

void TstDkCefCtrl::userAgent() {
    QCOMPARE(DkCefCtrl::productToken(), QStringLiteral("Loft/1.5 (12070)"));
    QCOMPARE(DkCefCtrl::userAgent(),
             QStringLiteral("Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                            "Chrome/47.0.2526.111 Safari/537.36 Loft/1.5 (12070)"));
}

void TstDkCefCtrl::serviceCookies_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("session");
    QTest::addColumn<int>("httponly");
    QTest::addColumn<int>("secure");

    QTest::newRow("zebua") << "zebua"
                           << "WkVCVUEvMS4w" << false << 0 << 0;
    QTest::newRow("zeb_sid") << "zeb_sid"
                             << "sid-1" << true << 1 << 1;
    QTest::newRow("empty zeb_sid") << "zeb_sid"
                                   << "" << true << 1 << 1;
    QTest::newRow("non-ASCII session id as UTF-8") << "zeb_sid" << QStringLiteral("会话") << true << 1 << 1;
}

void TstDkCefCtrl::serviceCookies() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, session);
    QFETCH(int, httponly);
    QFETCH(int, secure);

    QCOMPARE(DkAllCommon::serviceCookieUrl(), QStringLiteral("https://.zebdocs.com/"));
    const CefCookie cookie = DkCefCtrl::serviceCookie(name, value, session);
    QCOMPARE(QString::fromStdU16String(cookie.name.str), name);
    QCOMPARE(QByteArray::fromStdString(CefString(&cookie.value).ToString()), value.toUtf8());
    QCOMPARE(QString::fromStdU16String(cookie.domain.str), QStringLiteral(".zebdocs.com"));
    QCOMPARE(QString::fromStdU16String(cookie.path.str), QStringLiteral("/"));
    QCOMPARE(cookie.httponly, httponly);
    QCOMPARE(cookie.secure, secure);
    QCOMPARE(cookie.has_expires, 1);
    QVERIFY(cookie.expires.IsNull());
    QCOMPARE(DkCefCtrl::cookieTargetUrl(), QStringLiteral("https://zebdocs.com/"));
}

namespace {

int runtimeCalls(const char* name) {
    static auto calls = reinterpret_cast<int (*)(const char*)>(
        QLibrary::resolve(QStringLiteral(FAKE_CEF_RUNTIME), "fakeRuntimeCalls"));
    return calls ? calls(name) : -100;
}

void setInitializeResult(bool result) {
    reinterpret_cast<void (*)(bool)>(
        QLibrary::resolve(QStringLiteral(FAKE_CEF_RUNTIME), "fakeRuntimeSetInitializeResult"))(result);
}

QString lastSetting(cef_string_t CefSettings::*field) {
    auto settings = reinterpret_cast<const CefSettings* (*)()>(
        QLibrary::resolve(QStringLiteral(FAKE_CEF_RUNTIME), "fakeRuntimeLastSettings"))();
    return QString::fromStdU16String((settings->*field).str);
}

} // namespace

void TstDkCefCtrl::initTestCase() {
    // Every control object installs its own hook when made; later ones point at the stand-in.
    DkCefCtrl first;
    cefwrapper::setLoadHook([](const std::string&) { return std::string(FAKE_CEF_RUNTIME); });
    QVERIFY2(cefwrapper::loadRuntime(), cefwrapper::loadError().c_str());
    QCOMPARE(runtimeCalls("initialize"), 0);
}

void TstDkCefCtrl::startsOnceAndStopsOnce() {
    setInitializeResult(true);
    DkCefCtrl ctrl;
    const int initsBefore = runtimeCalls("initialize");
    const int stopsBefore = runtimeCalls("shutdown");
    ctrl.shutdown(); // not started: nothing to stop
    QCOMPARE(runtimeCalls("shutdown"), stopsBefore);

    QCOMPARE(ctrl.init(), -1);
    QVERIFY(ctrl.isInitialized());
    QCOMPARE(ctrl.startError(), QString());
    QCOMPARE(runtimeCalls("initialize"), initsBefore + 1);
    QCOMPARE(lastSetting(&CefSettings::locale), QStringLiteral("zh-CN"));
    QCOMPARE(lastSetting(&CefSettings::user_agent), DkCefCtrl::userAgent());
    QVERIFY(lastSetting(&CefSettings::cache_path).endsWith(QStringLiteral("/ZEBDocs/cefCache/")));

    QCOMPARE(ctrl.init(), -1); // a second start changes nothing
    QCOMPARE(runtimeCalls("initialize"), initsBefore + 1);

    ctrl.shutdown();
    QVERIFY(!ctrl.isInitialized());
    QCOMPARE(runtimeCalls("shutdown"), stopsBefore + 1);
    ctrl.shutdown();
    QCOMPARE(runtimeCalls("shutdown"), stopsBefore + 1);
}

// The data folder lies below a plain file, so that even root cannot make the cache folder: the
// browser is given no folder (its cache in memory) rather than one it cannot make either.
void TstDkCefCtrl::unusableCacheFolderKeepsTheCacheInMemory() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QFile blocker(base.filePath(QStringLiteral("plain-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto restore =
        qScopeGuard([root = DkAllCommon::rootFolder()] { DkAllCommon::setRootFolder(root); });
    DkAllCommon::setRootFolder(blocker.fileName() + QStringLiteral("/ZEBDocs"));
    setInitializeResult(true);
    DkCefCtrl ctrl;
    QCOMPARE(ctrl.init(), -1);
    QCOMPARE(lastSetting(&CefSettings::cache_path), QString());
    ctrl.shutdown();
}

void TstDkCefCtrl::failedStartIsReportedAndFinal() {
    setInitializeResult(false);
    DkCefCtrl ctrl;
    const int initsBefore = runtimeCalls("initialize");
    const int stopsBefore = runtimeCalls("shutdown");
    QCOMPARE(ctrl.init(), -1); // still the browser process, as far as the caller's branch goes
    QVERIFY(!ctrl.isInitialized());
    QCOMPARE(ctrl.startError(), QStringLiteral("浏览器组件初始化失败"));
    QFile log(DkAllCommon::getLogFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("CefInitialize failed: the runtime refused to start"));

    QCOMPARE(ctrl.init(), -1);
    QCOMPARE(runtimeCalls("initialize"), initsBefore + 1); // not tried again
    ctrl.shutdown();
    QCOMPARE(runtimeCalls("shutdown"), stopsBefore); // nothing was started
    setInitializeResult(true);
}

void TstDkCefCtrl::renderProcessHandlerIsMadeOnce() {
    CefRefPtr<DkCefApp> app = new DkCefApp;
    CefRefPtr<CefRenderProcessHandler> first = app->GetRenderProcessHandler();
    QVERIFY(first);
    QCOMPARE(app->GetRenderProcessHandler().get(), first.get());
    QCOMPARE(app->GetBrowserProcessHandler().get(), static_cast<CefBrowserProcessHandler*>(app.get()));
    QVERIFY(!app->GetResourceBundleHandler());
}

QTEST_MAIN(TstDkCefCtrl)
#include "tst_dkcefctrl.moc"
