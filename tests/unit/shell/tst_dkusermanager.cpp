// The session rules of the user manager, against a recording account service and
// recording window actions.
#include "dkfolders.h"
#include "dklog.h"
#include "dktallyinfo.h"
#include "dkusermanager.h"
#include "zebtestaccountservice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Fixture {
    ZebTestAccountService account;
    QStringList actions;
    DkUserManager manager;

    Fixture()
        : manager([this] { return &account; }, DkUserManager::Actions{
                                                   [this](const QString& sid) { actions << "cookie:" + sid; },
                                                   [this] { actions << "main"; },
                                                   [this] { actions << "login"; },
                                                   [this] { actions << "expireTip"; },
                                                   [this] { actions << "releaseTabs"; },
                                                   [this](const QString& user, bool stored) {
                                                       actions
                                                           << (stored ? "storedSignInTabs:" : "tabs:") + user;
                                                   },
                                                   [this] { actions << "forgetTabs"; },
                                                   [this] { actions << "keepTabs"; },
                                               }) {
        account.state.state = DkCore::DkLoginState::LoggedIn;
        account.user = QStringLiteral("user-42");
        account.session = QStringLiteral("sid-7");
    }
    ~Fixture() { manager.uninit(); }
};

QString todaysLog() {
    QFile file(DkAllCommon::getLogFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestDkUserManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void initAndUninit();
    void loginStateEvents_data();
    void loginStateEvents();
    void userInfoAnswers_data();
    void userInfoAnswers();
    void isLoggedIn_data();
    void isLoggedIn();
    void tabsFollowTheUserAcrossSessions();
    void menuAndTabCalls();
    void withoutCoreService();

private:
    QTemporaryDir m_dir;
};

void TestDkUserManager::initTestCase() {
    QVERIFY(m_dir.isValid());
    DkAllCommon::setRootFolder(m_dir.path());
}

void TestDkUserManager::initAndUninit() {
    Fixture f;
    DkTallyInfo::setAccountIdProvider([] { return QStringLiteral("left from before"); });
    f.manager.init();
    f.manager.init(); // once only
    QCOMPARE(f.account.calls, QStringList({"addLoginStateListener", "addUserInfoListener", "start"}));
    QVERIFY(f.manager.isInited());
    // The statistics ask for the signed-in account at each event.
    QCOMPARE(DkTallyInfo::accountId(), QStringLiteral("user-42"));
    f.account.user = QStringLiteral("user-7");
    QCOMPARE(DkTallyInfo::accountId(), QStringLiteral("user-7"));
    QVERIFY(f.actions.isEmpty()); // no window before DkCore tells the state

    f.account.calls.clear();
    f.manager.uninit();
    f.manager.uninit();
    QCOMPARE(f.actions, QStringList({"releaseTabs"}));
    QCOMPARE(f.account.calls, QStringList({"removeLoginStateListener", "removeUserInfoListener"}));
    QVERIFY(f.account.loginListeners.isEmpty() && f.account.userInfoListeners.isEmpty());
    QCOMPARE(DkTallyInfo::accountId(), QString());

    // Nothing reaches a manager that was uninitialised, even when called directly.
    DkCore::DkLoginStateEvent event;
    event.type = DkCore::DkLoginStateEvent::LoginSucceeded;
    f.manager.onLoginStateChanged(event);
    QCOMPARE(f.actions, QStringList({"releaseTabs"}));
}

void TestDkUserManager::loginStateEvents_data() {
    QTest::addColumn<bool>("afterSignIn"); // else the event answers start()
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("stored sign-in") << false << 1 << QString()
                                    << QStringList{"cookie:sid-7", "main", "storedSignInTabs:user-42"}
                                    << QStringList{"refreshUserInfo"} << "userManager receive loginSuccess";
    QTest::newRow("sign-in on the login window")
        << true << 1 << QString() << QStringList{"cookie:sid-7", "main", "tabs:user-42"}
        << QStringList{"refreshUserInfo"} << "userManager receive loginSuccess";
    QTest::newRow("the user signs out: tabs forgotten")
        << true << 2 << QString() << QStringList{"forgetTabs", "cookie:", "login"} << QStringList{}
        << "userManager receive logoutSucess";
    QTest::newRow("expired: tabs kept")
        << true << 2 << QStringLiteral("expired") << QStringList{"keepTabs", "cookie:", "login"}
        << QStringList{} << "userManager receive logoutSucess";
    QTest::newRow("nothing stored at start: tabs kept")
        << false << 2 << QString() << QStringList{"keepTabs", "cookie:", "login"} << QStringList{}
        << "userManager receive logoutSucess";
    QTest::newRow("sign-in failed") << false << 7 << QStringLiteral("userNotLogin") << QStringList{"login"}
                                    << QStringList{} << "userManager receive loginFailed :userNotLogin";
    QTest::newRow("other type 3") << true << 3 << QString() << QStringList{} << QStringList{} << QString();
    QTest::newRow("other type 0") << false << 0 << QString() << QStringList{} << QStringList{} << QString();
}

void TestDkUserManager::loginStateEvents() {
    QFETCH(bool, afterSignIn);
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, calls);
    QFETCH(QString, logLine);
    Fixture f;
    f.manager.init();
    if (afterSignIn)
        f.account.sendLogin(DkCore::DkLoginStateEvent::LoginSucceeded);
    f.account.calls.clear();
    f.actions.clear();
    const QString logBefore = todaysLog();
    f.account.sendLogin(type, message);
    QCOMPARE(f.actions, actions);
    QCOMPARE(f.account.calls, calls);
    const QString written = todaysLog().mid(logBefore.size());
    if (logLine.isEmpty())
        QVERIFY2(!written.contains(QStringLiteral("userManager receive")), qPrintable(written));
    else
        QVERIFY2(written.contains(" " + logLine + "\n"), qPrintable(written));
}

void TestDkUserManager::userInfoAnswers_data() {
    QTest::addColumn<QList<bool>>("oks");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("first userNotLogin: silent sign-out")
        << QList<bool>{false} << QStringList{"userNotLogin"} << QStringList{"logout(true)"} << QStringList{};
    QTest::newRow("first InvalidAccount") << QList<bool>{false} << QStringList{"InvalidAccount"}
                                          << QStringList{"logout(true)"} << QStringList{};
    QTest::newRow("first UserNotExists")
        << QList<bool>{false} << QStringList{"UserNotExists"} << QStringList{"logout(true)"} << QStringList{};
    QTest::newRow("other case is no expiry")
        << QList<bool>{false} << QStringList{"invalidaccount"} << QStringList{} << QStringList{};
    QTest::newRow("other code") << QList<bool>{false} << QStringList{"network"} << QStringList{}
                                << QStringList{};
    QTest::newRow("ok then userNotLogin: dialog")
        << QList<bool>{true, false} << QStringList{"", "userNotLogin"} << QStringList{}
        << QStringList{"expireTip"};
    QTest::newRow("other error then expiry: dialog")
        << QList<bool>{false, false} << QStringList{"network", "InvalidAccount"} << QStringList{}
        << QStringList{"expireTip"};
    QTest::newRow("expiry twice: sign-out, then dialog")
        << QList<bool>{false, false} << QStringList{"userNotLogin", "userNotLogin"}
        << QStringList{"logout(true)"} << QStringList{"expireTip"};
    QTest::newRow("ok with an expiry code")
        << QList<bool>{true, true} << QStringList{"", "userNotLogin"} << QStringList{} << QStringList{};
}

void TestDkUserManager::userInfoAnswers() {
    QFETCH(QList<bool>, oks);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, actions);
    Fixture f;
    f.manager.init();
    f.account.calls.clear();
    for (int i = 0; i < oks.size(); ++i)
        f.account.sendUserInfo(oks.at(i), codes.at(i));
    QCOMPARE(f.account.calls, calls);
    // The dialog opens from the event loop, after DkCore's call has returned.
    QVERIFY(f.actions.isEmpty());
    if (actions.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(f.actions, QStringList());
    } else {
        QTRY_COMPARE(f.actions, actions);
    }
}

void TestDkUserManager::isLoggedIn_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("logged in") << int(DkCore::DkLoginState::LoggedIn) << true;
    QTest::newRow("checking") << int(DkCore::DkLoginState::Checking) << false;
    QTest::newRow("logged out") << int(DkCore::DkLoginState::LoggedOut) << false;
}

void TestDkUserManager::isLoggedIn() {
    QFETCH(int, state);
    QFETCH(bool, loggedIn);
    Fixture f;
    f.account.state.state = state;
    QCOMPARE(f.manager.isLoggedIn(), loggedIn);
}

void TestDkUserManager::tabsFollowTheUserAcrossSessions() {
    Fixture f;
    f.manager.init();
    f.account.sendLogin(7, QStringLiteral("userNotLogin")); // the stored session was refused
    f.account.sendLogin(1);                                 // signed in on the login window
    f.account.sendLogin(2, QStringLiteral("expired"));      // the dialog's sign-out
    f.account.sendLogin(1);
    f.account.sendLogin(2); // the user's own
    f.account.user = QStringLiteral("user-9");
    f.account.sendLogin(1);
    QCOMPARE(f.actions, QStringList({"login", "cookie:sid-7", "main", "tabs:user-42", "keepTabs",
                                     "cookie:", "login", "cookie:sid-7", "main", "tabs:user-42", "forgetTabs",
                                     "cookie:", "login", "cookie:sid-7", "main", "tabs:user-9"}));
}

void TestDkUserManager::menuAndTabCalls() {
    Fixture f;
    f.manager.signOut();
    f.manager.refreshUserInfo();
    QCOMPARE(f.account.calls, QStringList({"logout(false)", "refreshUserInfo"}));
}

void TestDkUserManager::withoutCoreService() {
    DkTallyInfo::setAccountIdProvider([] { return QStringLiteral("left from before"); });
    DkUserManager manager([] { return nullptr; }, DkUserManager::Actions{});
    manager.init();
    QVERIFY(!manager.isLoggedIn());
    manager.signOut();
    manager.refreshUserInfo();
    DkCore::DkLoginStateEvent event;
    event.type = DkCore::DkLoginStateEvent::LoginSucceeded;
    manager.onLoginStateChanged(event);            // no actions wired, no service: nothing breaks
    QCOMPARE(DkTallyInfo::accountId(), QString()); // nobody is signed in, whatever was asked before
    manager.uninit();
    QVERIFY(todaysLog().contains(QStringLiteral("userManager: no core service")));
}

QTEST_MAIN(TestDkUserManager)
#include "tst_dkusermanager.moc"
