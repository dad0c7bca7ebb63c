// The login window in the real engine, signing in through the reference service's own
// login pages with the real DkCore.

#include "dkcefloader.h"
#include "dkcirclewait.h"
#include "dkcoreloader.h"
#include "dkerrorpage.h"
#include "dkfolders.h"
#include "dklog.h"
#include "dklogincontenttab.h"
#include "dklogincontentview.h"
#include "dkloginmainwindow.h"
#include "dkloginpage.h"
#include "dklogintypeitem.h"
#include "dkloginwebview.h"
#include "dktestservice.h"
#include "icefzebcloud.h"
#include "idkaccountservice.h"
#include "idkcoreloginstatelistener.h"
#include "idkcoreserver.h"
#include "zebtesttallyevents.h"
#include "zebtesturlrecorder.h"
#include "zebtestwebengine.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWebEngineView>

using DkCore::DkLoginStateEvent;

namespace {

constexpr int kEngineTimeout = kZebEngineTimeoutMs;

enum Item { WeChatItem = 0, DingItem = 1, QQItem = 2, PhoneItem = 3 };

class LoginEvents final : public QObject, public DkCore::IDkCoreLoginStateListener {
    Q_OBJECT
public:
    QList<int> types;
    void onLoginStateChanged(const DkLoginStateEvent& event) override { types << event.type; }
};

// The login events spooled so far.
QList<ZebTallyEvent> tallyEvents() {
    return zebTallyEvents(QStringLiteral("login_"));
}

// Run under a real X display with ZEB_LOGIN_SCREENSHOTS naming a folder, the test leaves a
// picture of the screen there for each login page.
void saveScreenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("ZEB_LOGIN_SCREENSHOTS");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QTest::qWait(1500); // the engine's last frame and the fade-in
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 folder + QLatin1Char('/') + name + QStringLiteral(".png")});
}

QString js(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

} // namespace

class TestDkLoginWeb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void eachTypeLoadsItsPage_data();
    void eachTypeLoadsItsPage();
    void weChatQrCodeSignsIn();
    void accountLogin_data();
    void accountLogin();
    void secondCheckThenSignIn();
    void registrationReportsNewUser();
    void popupGoesToTheDesktopBrowser();
    void serviceStoppedThenBack();

private:
    DkLoginContentTab* page(Item item) const;
    DkLoginWebView* view(Item item) const { return page(item)->webView(); }
    /** Clicks the type and waits for its login page. */
    bool openType(Item item, const QString& path);
    bool setField(Item item, const QString& id, const QString& value);
    void signOut();

    DkTestService m_service;
    QTemporaryDir m_config;
    LoginEvents m_events;
    std::unique_ptr<DkLoginMainWindow> m_window;
};

void TestDkLoginWeb::initTestCase() {
    // No keyring here: DkCore keeps the session in memory.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/login-test-bus");
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    QVERIFY(m_service.useAsClientSettings(m_config.filePath(QStringLiteral("zebdocs.ini"))));
    DkAllCommon::initRcc(QStringLiteral("1.5"));
    QCOMPARE(DkCefLoader::instance().init(), -1);
    DkCore::DkCoreLoader::instance().init();
    QVERIFY(DkCore::DkCoreLoader::instance().getDkCoreServer());
    DkCore::DkCoreLoader::instance().getDkCoreServer()->account().addLoginStateListener(&m_events);
}

void TestDkLoginWeb::cleanupTestCase() {
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
    if (auto* core = DkCore::DkCoreLoader::instance().getDkCoreServer())
        core->account().removeLoginStateListener(&m_events);
    DkCefLoader::instance().uninit();
    DkCore::DkCoreLoader::instance().uninit();
}

void TestDkLoginWeb::init() {
    m_events.types.clear();
    m_window = std::make_unique<DkLoginMainWindow>();
    m_window->showLoginWindow(QGuiApplication::primaryScreen()->geometry());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestDkLoginWeb::cleanup() {
    signOut();
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
}

void TestDkLoginWeb::signOut() {
    DkCore::IDkAccountService& account = DkCore::DkCoreLoader::instance().getDkCoreServer()->account();
    if (account.loginState().state != DkCore::DkLoginState::LoggedIn)
        return;
    m_events.types.clear();
    account.logout(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_events.types.contains(DkLoginStateEvent::LoggedOut), 20000);
}

DkLoginContentTab* TestDkLoginWeb::page(Item item) const {
    DkLoginContentView* content = m_window->contentView();
    return content->pageOf(content->items().at(item));
}

bool TestDkLoginWeb::openType(Item item, const QString& path) {
    if (item != WeChatItem || m_window->contentView()->currentPage() != page(WeChatItem))
        QTest::mouseClick(m_window->contentView()->items().at(item), Qt::LeftButton);
    return DkLoginPage::waitForPage(view(item), path, kEngineTimeout);
}

bool TestDkLoginWeb::setField(Item item, const QString& id, const QString& value) {
    return DkLoginPage::eval(view(item), QStringLiteral("(function(){var e=document.getElementById(%1);"
                                                        "if(!e)return false;e.value=%2;return true;})()")
                                             .arg(js(id), js(value)))
        .toBool();
}

void TestDkLoginWeb::eachTypeLoadsItsPage_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("path");
    QTest::newRow("wechat") << int(WeChatItem) << "/v1/qrcodelogin";
    QTest::newRow("dingtalk") << int(DingItem) << "/v1/oauth/dingtalk";
    QTest::newRow("qq") << int(QQItem) << "/v1/oauth/qq";
    QTest::newRow("phone") << int(PhoneItem) << "/v1/accountlogin";
}

void TestDkLoginWeb::eachTypeLoadsItsPage() {
    QFETCH(int, item);
    QFETCH(QString, path);
    QVERIFY2(openType(Item(item), path), qPrintable(DkLoginPage::path(view(Item(item)))));
    DkLoginWebView* v = view(Item(item));
    QTRY_VERIFY_WITH_TIMEOUT(!v->waitWidget()->isVisible(), kEngineTimeout);
    QVERIFY(!v->errorPage() || !v->errorPage()->isVisible());
    saveScreenshot(QStringLiteral("login-") + QString::fromLatin1(QTest::currentDataTag()));
    // The pages the bar left are blank.
    for (int other = WeChatItem; other <= PhoneItem; ++other) {
        if (other != item && DkLoginPage::engineView(view(Item(other))))
            QTRY_COMPARE_WITH_TIMEOUT(DkLoginPage::engineView(view(Item(other)))->url().toString(),
                                      QStringLiteral("about:blank"), kEngineTimeout);
    }
}

void TestDkLoginWeb::weChatQrCodeSignsIn() {
    QVERIFY(openType(WeChatItem, QStringLiteral("/v1/qrcodelogin")));
    DkLoginWebView* v = view(WeChatItem);
    const int eventsBefore = tallyEvents().size();
    // The page's stand-in for the phone confirms the scan once the code is there.
    QTRY_VERIFY_WITH_TIMEOUT(
        DkLoginPage::eval(
            v, QStringLiteral("document.getElementById('status').textContent.indexOf('有效') >= 0"))
            .toBool(),
        kEngineTimeout);
    QVERIFY(setField(WeChatItem, QStringLiteral("identity"), QStringLiteral("wx-li")));
    DkLoginPage::eval(v, QStringLiteral("document.getElementById('scan').click()"));

    QTRY_VERIFY_WITH_TIMEOUT(m_events.types.contains(DkLoginStateEvent::LoginSucceeded), kEngineTimeout);
    QString userId;
    QVERIFY(DkCore::DkCoreLoader::instance().getDkCoreServer()->account().userId(userId));
    QCOMPARE(userId, QStringLiteral("2"));
    // The spinner stays until the session replaces the window.
    QVERIFY(v->waitWidget()->isVisible());
    QTRY_COMPARE(tallyEvents().size(), eventsBefore + 1);
    const ZebTallyEvent success = tallyEvents().last();
    QCOMPARE(success.name, QStringLiteral("login_success"));
    QCOMPARE(success.pairs.value("type"), QStringLiteral("wechat"));
    QCOMPARE(success.pairs.value("new"), QStringLiteral("false"));
}

void TestDkLoginWeb::accountLogin_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("pageError");
    QTest::addColumn<QString>("clientError");
    QTest::addColumn<QString>("userId");
    QTest::newRow("phone signs in") << "13800000003"
                                    << "zeb-pass-3"
                                    << ""
                                    << ""
                                    << "3";
    QTest::newRow("e-mail signs in") << "wangfang@example.com"
                                     << "zeb-pass-3"
                                     << ""
                                     << ""
                                     << "3";
    // The page itself refuses a wrong password; the client is not asked.
    QTest::newRow("wrong password") << "13800000003"
                                    << "not-the-password" << QStringLiteral("账号或密码错误") << ""
                                    << "";
    // The password is right, the random code's sign-in is refused: the client's panel shows it.
    QTest::newRow("banned account") << "13800000009"
                                    << "zeb-pass-9"
                                    << "" << QStringLiteral("账号涉嫌违规已被封号") << "";
}

void TestDkLoginWeb::accountLogin() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, pageError);
    QFETCH(QString, clientError);
    QFETCH(QString, userId);
    QVERIFY(openType(PhoneItem, QStringLiteral("/v1/accountlogin")));
    DkLoginWebView* v = view(PhoneItem);
    const auto logNow = [] {
        QFile log(DkAllCommon::getLogFilePath());
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    const QByteArray logBefore = logNow();
    QVERIFY(setField(PhoneItem, QStringLiteral("account"), account));
    QVERIFY(setField(PhoneItem, QStringLiteral("password"), password));
    DkLoginPage::eval(v, QStringLiteral("document.getElementById('submit').click()"));

    if (!userId.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(m_events.types.contains(DkLoginStateEvent::LoginSucceeded), kEngineTimeout);
        QString signedIn;
        QVERIFY(DkCore::DkCoreLoader::instance().getDkCoreServer()->account().userId(signedIn));
        QCOMPARE(signedIn, userId);
        QTRY_VERIFY(!tallyEvents().isEmpty() && tallyEvents().last().name == QLatin1String("login_success"));
        QCOMPARE(tallyEvents().last().pairs.value("type"), QStringLiteral("phone(email)"));
    } else if (!pageError.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(
            DkLoginPage::eval(v, QStringLiteral("document.getElementById('error').textContent")).toString(),
            pageError, kEngineTimeout);
        QVERIFY(!v->errorPage() || !v->errorPage()->isVisible());
        QVERIFY(!v->waitWidget()->isVisible());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(v->errorPage() && v->errorPage()->isVisible(), kEngineTimeout);
        QCOMPARE(v->errorPage()->message(), clientError);
        QVERIFY(!v->waitWidget()->isVisible());
        // This attempt's failure is in the log, with the service's code.
        QTRY_VERIFY(logNow().mid(logBefore.size()).contains("email login failed : UserIsBanned"));
        QCOMPARE(tallyEvents().last().name, QStringLiteral("login_fail"));
        QCOMPARE(tallyEvents().last().pairs.value("errorcode"), QStringLiteral("UserIsBanned"));
    }
    if (userId.isEmpty())
        QVERIFY(!m_events.types.contains(DkLoginStateEvent::LoginSucceeded));
}

void TestDkLoginWeb::secondCheckThenSignIn() {
    QVERIFY(openType(WeChatItem, QStringLiteral("/v1/qrcodelogin")));
    DkLoginWebView* v = view(WeChatItem);
    QTRY_VERIFY_WITH_TIMEOUT(
        DkLoginPage::eval(
            v, QStringLiteral("document.getElementById('status').textContent.indexOf('有效') >= 0"))
            .toBool(),
        kEngineTimeout);
    QVERIFY(setField(WeChatItem, QStringLiteral("identity"), QStringLiteral("wx-chen")));
    DkLoginPage::eval(v, QStringLiteral("document.getElementById('scan').click()"));

    // The second check's page replaces the login page in the same view.
    QVERIFY(DkLoginPage::waitForPage(v, QStringLiteral("/v1/secondcheck"), kEngineTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!v->waitWidget()->isVisible(), kEngineTimeout);
    QVERIFY(!m_events.types.contains(DkLoginStateEvent::LoginSucceeded));
    QVERIFY(setField(WeChatItem, QStringLiteral("code"), QStringLiteral("246810")));
    DkLoginPage::eval(v, QStringLiteral("document.getElementById('submit').click()"));

    QTRY_VERIFY_WITH_TIMEOUT(m_events.types.contains(DkLoginStateEvent::LoginSucceeded), kEngineTimeout);
    QString userId;
    QVERIFY(DkCore::DkCoreLoader::instance().getDkCoreServer()->account().userId(userId));
    QCOMPARE(userId, QStringLiteral("5"));
}

void TestDkLoginWeb::registrationReportsNewUser() {
    QVERIFY(openType(WeChatItem, QStringLiteral("/v1/qrcodelogin")));
    DkLoginWebView* v = view(WeChatItem);
    QTRY_VERIFY_WITH_TIMEOUT(
        DkLoginPage::eval(
            v, QStringLiteral("document.getElementById('status').textContent.indexOf('有效') >= 0"))
            .toBool(),
        kEngineTimeout);
    const int eventsBefore = tallyEvents().size();
    QVERIFY(setField(WeChatItem, QStringLiteral("identity"), QStringLiteral("wx-newcomer")));
    DkLoginPage::eval(v, QStringLiteral("document.getElementById('scan').click()"));

    QTRY_VERIFY_WITH_TIMEOUT(m_events.types.contains(DkLoginStateEvent::LoginSucceeded), kEngineTimeout);
    QString userId;
    QVERIFY(DkCore::DkCoreLoader::instance().getDkCoreServer()->account().userId(userId));
    QVERIFY(userId.toInt() > 15);
    QTRY_COMPARE(tallyEvents().size(), eventsBefore + 1);
    QCOMPARE(tallyEvents().last().name, QStringLiteral("login_success"));
    QCOMPARE(tallyEvents().last().pairs.value("type"), QStringLiteral("wechat"));
    QCOMPARE(tallyEvents().last().pairs.value("new"), QStringLiteral("true"));
}

void TestDkLoginWeb::popupGoesToTheDesktopBrowser() {
    QVERIFY(openType(PhoneItem, QStringLiteral("/v1/accountlogin")));
    DkLoginWebView* v = view(PhoneItem);
    ZebTestUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    const int windows = QApplication::topLevelWidgets().size();
    const int engines = m_window->findChildren<QWebEngineView*>().size();

    // A link that opens a new window, as a page's terms of service would, clicked by the user.
    const QVariant centre = DkLoginPage::eval(
        v, QStringLiteral(
               "(function(){var a=document.createElement('a');a.id='terms';a.href='https://www.example.com/"
               "terms';a.target='_blank';a.textContent='服务条款';a.style='position:fixed;left:10px;top:"
               "10px;padding:10px;background:#fff';document.body.appendChild(a);"
               "var r=a.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()"));
    const QVariantList point = centre.toList();
    QCOMPARE(point.size(), 2);
    QWidget* target = DkLoginPage::engineView(v)->focusProxy();
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(point.at(0).toInt(), point.at(1).toInt()));

    QTRY_COMPARE_WITH_TIMEOUT(recorder.urls().size(), 1, kEngineTimeout);
    QCOMPARE(recorder.urls().first(), QUrl(QStringLiteral("https://www.example.com/terms")));
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QCOMPARE(m_window->findChildren<QWebEngineView*>().size(), engines);
    QCOMPARE(DkLoginPage::path(v), QStringLiteral("/v1/accountlogin"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestDkLoginWeb::serviceStoppedThenBack() {
    QVERIFY(openType(WeChatItem, QStringLiteral("/v1/qrcodelogin")));
    DkLoginWebView* v = view(WeChatItem);
    const int port = m_service.port();
    m_service.kill();

    // The page hands over an ssid that the core cannot check: an unknown code ("NetworkError")
    // without a message shows the fallback.
    DkLoginPage::eval(v, QStringLiteral("Zeb.call('verifyCallback', {ssid: 'a-stale-ssid'})"));
    QTRY_VERIFY_WITH_TIMEOUT(v->errorPage() && v->errorPage()->isVisible(), kEngineTimeout);
    QCOMPARE(v->errorPage()->message(), QStringLiteral("网络连接暂不可用，请稍后重试"));
    QVERIFY(!v->waitWidget()->isVisible());

    // Retrying while the service is away fails to load the page.
    QTest::mouseClick(v->errorPage()->retryButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(v->errorPage()->isVisible() &&
                                 v->errorPage()->detail().contains(QLatin1String("ERR_")),
                             kEngineTimeout);
    QVERIFY(!v->waitWidget()->isVisible());

    QString why;
    QVERIFY2(m_service.start(why, port), qPrintable(why));
    QTest::mouseClick(v->errorPage()->retryButton(), Qt::LeftButton);
    QVERIFY(DkLoginPage::waitForPage(v, QStringLiteral("/v1/qrcodelogin"), kEngineTimeout));
    QTRY_VERIFY2_WITH_TIMEOUT(!v->errorPage()->isVisible(), qPrintable(v->errorPage()->message()),
                              kEngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!v->waitWidget()->isVisible(), kEngineTimeout);
}

ZEB_WEBENGINE_TEST_MAIN(TestDkLoginWeb)
#include "tst_dkloginweb.moc"
