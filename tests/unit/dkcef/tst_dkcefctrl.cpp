#include "dkcefapp.h"
#include "dkcefctrl.h"
#include "dksettings.h"

#include <QTest>

using DkCef::DkCefApp;
using DkCef::DkCefCtrl;

// Runs with the build's settings: the cookie URL is the https service domain with a leading dot.
class TstDkCefCtrl : public QObject
{
    Q_OBJECT

private slots:
    void userAgent();
    void serviceCookies_data();
    void serviceCookies();
    void stoppedRuntimeIgnoresShutdown();
    void renderProcessHandlerIsMadeOnce();
};

void TstDkCefCtrl::userAgent()
{
    QCOMPARE(DkCefCtrl::productToken(), QStringLiteral("Loft/1.5 (12070)"));
    QCOMPARE(DkCefCtrl::userAgent(),
             QStringLiteral("Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                            "Chrome/47.0.2526.111 Safari/537.36 Loft/1.5 (12070)"));
}

void TstDkCefCtrl::serviceCookies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("session");
    QTest::addColumn<int>("httponly");
    QTest::addColumn<int>("secure");

    QTest::newRow("zebua") << "zebua" << "WkVCVUEvMS4w" << false << 0 << 0;
    QTest::newRow("zeb_sid") << "zeb_sid" << "sid-1" << true << 1 << 1;
    QTest::newRow("empty zeb_sid") << "zeb_sid" << "" << true << 1 << 1;
    QTest::newRow("non-ASCII session id as UTF-8") << "zeb_sid" << QStringLiteral("会话") << true << 1 << 1;
}

void TstDkCefCtrl::serviceCookies()
{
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

void TstDkCefCtrl::stoppedRuntimeIgnoresShutdown()
{
    DkCefCtrl ctrl;
    ctrl.shutdown();
    ctrl.shutdown();
    QVERIFY(!ctrl.isInitialized());
}

void TstDkCefCtrl::renderProcessHandlerIsMadeOnce()
{
    CefRefPtr<DkCefApp> app = new DkCefApp;
    CefRefPtr<CefRenderProcessHandler> first = app->GetRenderProcessHandler();
    QVERIFY(first);
    QCOMPARE(app->GetRenderProcessHandler().get(), first.get());
    QCOMPARE(app->GetBrowserProcessHandler().get(), static_cast<CefBrowserProcessHandler*>(app.get()));
    QVERIFY(!app->GetResourceBundleHandler());
}

QTEST_MAIN(TstDkCefCtrl)
#include "tst_dkcefctrl.moc"
