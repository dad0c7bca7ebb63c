// Sign-in, failures, user info and logout of DkCore against the real service.

#include "dkcoreloader.h"
#include "dktestlisteners.h"
#include "dktestservice.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace DkCore;

class TestDkCoreAccount final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startWithoutStoredSession();
    void loginUrls_data();
    void loginUrls();
    void signInWithSsid_data();
    void signInWithSsid();
    void signInWithQrCode();
    void secondCheck();
    void registration();
    void signInWithRandCode();
    void signInFailures_data();
    void signInFailures();
    void rateLimit();
    void userInfoFailures_data();
    void userInfoFailures();
    void logoutEndsSession();
    void authorizedUrl();
    void randCodeOfRemovedUser();

private:
    IDkCoreServer& core() { return *DkCoreLoader::instance().getDkCoreServer(); }
    IDkAccountService& account() { return core().account(); }
    /** The ssid path of the login view up to a signed-in session; returns the user id. */
    QString signInNewcomer(const QString& identity);

    DkTestService m_service;
    QTemporaryDir m_config;
    DkListenerProbe m_probe;
};

void TestDkCoreAccount::initTestCase() {
    // No keyring here: the session store falls back to memory (its own test covers the keyring).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dkcore-test-bus");
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    QVERIFY(m_service.useAsClientSettings(m_config.filePath(QStringLiteral("zebdocs.ini"))));
    DkCoreLoader::instance().init();
    QVERIFY(DkCoreLoader::instance().getDkCoreServer());
}

void TestDkCoreAccount::cleanupTestCase() {
    DkCoreLoader::instance().uninit();
    QVERIFY(!DkCoreLoader::instance().getDkCoreServer());
}

void TestDkCoreAccount::init() {
    account().addLoginStateListener(&m_probe);
    account().addUserInfoListener(&m_probe);
}

void TestDkCoreAccount::cleanup() {
    if (account().loginState().state == DkLoginState::LoggedIn) {
        QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
        account().logout(false);
        QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    }
    account().removeLoginStateListener(&m_probe);
    account().removeUserInfoListener(&m_probe);
    QVERIFY(!m_probe.calledOffGuiThread);
}

void TestDkCoreAccount::startWithoutStoredSession() {
    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    account().start();
    QVERIFY(events.wait(20000));
    QCOMPARE(events.first().at(0).toInt(), int(DkLoginStateEvent::LoggedOut));
    QCOMPARE(account().loginState().state, int(DkLoginState::LoggedOut));
    QString sid;
    account().sessionId(sid);
    QVERIFY(sid.isEmpty());
}

void TestDkCoreAccount::loginUrls_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::newRow("qq") << 1 << "/v1/oauth/qq";
    QTest::newRow("dingtalk") << 4 << "/v1/oauth/dingtalk";
}

void TestDkCoreAccount::loginUrls() {
    QFETCH(int, type);
    QFETCH(QString, path);
    const DkResponseBean<QString> r =
        dkRunOnPool([&] { return type == 1 ? core().authUrl1() : core().authUrl4(); });
    QVERIFY2(r.ok(), qPrintable(r.errCode));
    const QUrl url(r.data);
    QCOMPARE(url.path(), path);
    QCOMPARE(url.port(), m_service.port());
    QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("callback")), QStringLiteral("client"));
}

void TestDkCoreAccount::signInWithSsid_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("qq") << 1 << "qq-zhang"
                        << "member"
                        << "1" << QStringLiteral("张伟");
    QTest::newRow("wechat identity") << 2 << "wx-li"
                                     << "member"
                                     << "2" << QStringLiteral("李娜");
    QTest::newRow("dingtalk admin") << 4 << "dd-zhao"
                                    << "admin"
                                    << "4" << QStringLiteral("赵敏");
}

void TestDkCoreAccount::signInWithSsid() {
    QFETCH(int, type);
    QFETCH(QString, identity);
    QFETCH(QString, role);
    QFETCH(QString, userId);
    QFETCH(QString, displayName);
    const QString ssid = m_service.ssidFor(type, identity, role);
    QVERIFY(!ssid.isEmpty());

    const DkResponseBean<QStringList> users = dkRunOnPool([&] { return core().verifySsid(ssid); });
    QVERIFY2(users.ok(), qPrintable(users.errCode));
    QCOMPARE(users.data.size(), 1);
    const QString entryUser = QJsonDocument::fromJson(users.data.first().toUtf8())["userid"].toString();
    QCOMPARE(entryUser, userId);

    const DkResponseBean<bool> twice = dkRunOnPool([&] { return core().needTwiceVerify(ssid, entryUser); });
    QVERIFY2(twice.ok(), qPrintable(twice.errCode));
    QCOMPARE(twice.data, false);

    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    const DkResponseBean<bool> login = dkRunOnPool([&] { return account().loginWithSsid(ssid); });
    QVERIFY2(login.ok(), qPrintable(login.errCode));
    QVERIFY(login.data);
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QCOMPARE(events.first().at(0).toInt(), int(DkLoginStateEvent::LoginSucceeded));

    QCOMPARE(account().loginState().state, int(DkLoginState::LoggedIn));
    QString sid;
    account().sessionId(sid);
    QCOMPARE(sid.size(), 43);
    QString uid;
    QVERIFY(account().userId(uid));
    QCOMPARE(uid, userId);
    DkUserInfo info;
    QVERIFY(account().userInfo(info));
    QCOMPARE(info.displayName, displayName);
    QVERIFY(info.avatarUrl.startsWith(m_service.origin()));
    // The session is real: the service knows it.
    QCOMPARE(m_service.call("GET", QStringLiteral("/api/v1/session"), {}, sid).status, 200);

    // An ssid is used up by the sign-in.
    const DkResponseBean<bool> again = dkRunOnPool([&] { return account().loginWithSsid(ssid); });
    QCOMPARE(again.errCode, QStringLiteral("InvalidSsid"));
    QVERIFY(!again.data);
}

void TestDkCoreAccount::signInWithQrCode() {
    const DkTestReply code =
        m_service.call("POST", QStringLiteral("/api/v1/web/qrcode"),
                       {{QStringLiteral("accessid"), QStringLiteral("wxzebdocs0000001")}});
    const QString codeId = code.data.value(QLatin1String("codeId")).toString();
    QVERIFY(!codeId.isEmpty());
    QCOMPARE(m_service
                 .call("POST", QStringLiteral("/api/v1/web/qrcode/%1/scan").arg(codeId),
                       {{QStringLiteral("identity"), QStringLiteral("wx-li")}})
                 .status,
             200);
    const QString ssid = m_service.call("GET", QStringLiteral("/api/v1/web/qrcode/") + codeId)
                             .data.value(QLatin1String("ssid"))
                             .toString();
    QVERIFY(!ssid.isEmpty());
    const DkResponseBean<QStringList> users = dkRunOnPool([&] { return core().verifySsid(ssid); });
    QVERIFY(users.ok());
    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    QVERIFY(dkRunOnPool([&] { return account().loginWithSsid(ssid); }).data);
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QString uid;
    QVERIFY(account().userId(uid));
    QCOMPARE(uid, QStringLiteral("2"));
}

void TestDkCoreAccount::secondCheck() {
    const QString ssid = m_service.ssidFor(2, QStringLiteral("wx-chen"));
    const DkResponseBean<QStringList> users = dkRunOnPool([&] { return core().verifySsid(ssid); });
    QVERIFY(users.ok());
    const QString userId = QJsonDocument::fromJson(users.data.first().toUtf8())["userid"].toString();
    const DkResponseBean<bool> twice = dkRunOnPool([&] { return core().needTwiceVerify(ssid, userId); });
    QVERIFY(twice.ok());
    QVERIFY(twice.data);

    // Signing in before the check passed is refused.
    const DkResponseBean<bool> early = dkRunOnPool([&] { return account().loginWithSsid(ssid); });
    QCOMPARE(early.errCode, QStringLiteral("SecondVerifyFail"));
    QVERIFY(account().loginState().state != DkLoginState::LoggedIn);

    const DkResponseBean<QString> url = dkRunOnPool([&] { return core().twiceVerifyUrl(ssid, userId); });
    QVERIFY(url.ok());
    const QUrl page(url.data);
    QCOMPARE(page.path(), QStringLiteral("/v1/secondcheck"));
    const QString ticket = QUrlQuery(page).queryItemValue(QStringLiteral("ticket"));
    QVERIFY(!ticket.isEmpty());

    // A wrong code fails on the page; the right one gives the ssid that the page reports back.
    QCOMPARE(
        m_service
            .call("POST", QStringLiteral("/api/v1/web/second-check"),
                  {{QStringLiteral("ticket"), ticket}, {QStringLiteral("code"), QStringLiteral("000000")}})
            .errCode,
        QStringLiteral("SecondVerifyFail"));
    const QString checked =
        m_service
            .call("POST", QStringLiteral("/api/v1/web/second-check"),
                  {{QStringLiteral("ticket"), ticket}, {QStringLiteral("code"), QStringLiteral("246810")}})
            .data.value(QLatin1String("ssid"))
            .toString();
    QVERIFY(!checked.isEmpty());
    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    const DkResponseBean<bool> login = dkRunOnPool([&] { return account().loginWithSsid(checked); });
    QVERIFY2(login.ok(), qPrintable(login.errCode));
    QVERIFY(login.data);
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QString uid;
    QVERIFY(account().userId(uid));
    QCOMPARE(uid, userId);
}

QString TestDkCoreAccount::signInNewcomer(const QString& identity) {
    const QString ssid = m_service.ssidFor(2, identity);
    const DkResponseBean<QStringList> users = dkRunOnPool([&] { return core().verifySsid(ssid); });
    if (users.errCode != QLatin1String("needRigister"))
        return {};
    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    const DkResponseBean<bool> reg = dkRunOnPool([&] { return account().registerWithSsid(ssid); });
    if (!reg.ok() || !reg.data || !QTest::qWaitFor([&] { return !events.isEmpty(); }, 10000))
        return {};
    QString uid;
    account().userId(uid);
    return uid;
}

void TestDkCoreAccount::registration() {
    const QString uid = signInNewcomer(QStringLiteral("wx-newcomer"));
    QVERIFY(!uid.isEmpty());
    QCOMPARE(account().loginState().state, int(DkLoginState::LoggedIn));
    DkUserInfo info;
    QVERIFY(account().userInfo(info));
    QCOMPARE(info.userId, uid);
    // Registered now: the same identity signs in on the ordinary path.
    const QString ssid = m_service.ssidFor(2, QStringLiteral("wx-newcomer"));
    const DkResponseBean<QStringList> users = dkRunOnPool([&] { return core().verifySsid(ssid); });
    QVERIFY2(users.ok(), qPrintable(users.errCode));
    QCOMPARE(QJsonDocument::fromJson(users.data.first().toUtf8())["userid"].toString(), uid);
}

void TestDkCoreAccount::signInWithRandCode() {
    const QString code =
        m_service.randCodeFor(QStringLiteral("wangfang@example.com"), QStringLiteral("zeb-pass-3"));
    QVERIFY(!code.isEmpty());
    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    const DkResponseBean<bool> login = dkRunOnPool([&] { return account().loginWithRandCode(code); });
    QVERIFY2(login.ok(), qPrintable(login.errCode));
    QVERIFY(login.data);
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QString uid;
    QVERIFY(account().userId(uid));
    QCOMPARE(uid, QStringLiteral("3"));
}

void TestDkCoreAccount::signInFailures_data() {
    // How the credential is obtained, which call of the login flow meets the failure, and its code.
    QTest::addColumn<QString>(
        "source"); // "ssid:<type>:<identity>[:role]", "rand:<account>:<password>", "bogus-ssid", "bogus-rand"
    QTest::addColumn<QString>("call"); // "verify" or "login"
    QTest::addColumn<QString>("errCode");
    QTest::newRow("banned") << "ssid:2:wx-banned"
                            << "verify"
                            << "UserIsBanned";
    QTest::newRow("suspended") << "ssid:2:wx-suspended"
                               << "verify"
                               << "UserSuspend";
    QTest::newRow("limited") << "ssid:2:wx-limited"
                             << "verify"
                             << "UserIsLimited";
    QTest::newRow("deleted") << "ssid:2:wx-deleted"
                             << "verify"
                             << "UserIsDeleted";
    QTest::newRow("not active") << "ssid:2:wx-inactive"
                                << "verify"
                                << "UserNotActive";
    QTest::newRow("corporate via wechat") << "ssid:2:wx-corp"
                                          << "verify"
                                          << "CorpUserDenied";
    QTest::newRow("guest role") << "ssid:4:dd-guest:guest"
                                << "verify"
                                << "InvalidRole";
    QTest::newRow("member of admins-only corp") << "ssid:4:dd-member"
                                                << "verify"
                                                << "permissionDenied";
    QTest::newRow("dangling identity") << "ssid:2:wx-dangling"
                                       << "verify"
                                       << "unKnownError";
    QTest::newRow("banned, direct sign-in") << "ssid:2:wx-banned"
                                            << "login"
                                            << "UserIsBanned";
    QTest::newRow("unknown ssid") << "bogus-ssid"
                                  << "verify"
                                  << "InvalidSsid";
    QTest::newRow("unknown ssid, sign-in") << "bogus-ssid"
                                           << "login"
                                           << "InvalidSsid";
    QTest::newRow("unregistered, sign-in") << "ssid:2:wx-stranger"
                                           << "login"
                                           << "needRigister";
    QTest::newRow("banned, random code") << "rand:13800000009:zeb-pass-9"
                                         << "login"
                                         << "UserIsBanned";
    QTest::newRow("unknown random code") << "bogus-rand"
                                         << "login"
                                         << "InvalidRandCode";
}

void TestDkCoreAccount::signInFailures() {
    QFETCH(QString, source);
    QFETCH(QString, call);
    QFETCH(QString, errCode);
    const QStringList parts = source.split(QLatin1Char(':'));
    QString credential;
    bool randCode = false;
    if (parts.first() == QLatin1String("ssid")) {
        credential = m_service.ssidFor(parts.at(1).toInt(), parts.at(2),
                                       parts.size() > 3 ? parts.at(3) : QStringLiteral("member"));
    } else if (parts.first() == QLatin1String("rand")) {
        credential = m_service.randCodeFor(parts.at(1), parts.at(2));
        randCode = true;
    } else {
        credential = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
        randCode = source == QLatin1String("bogus-rand");
    }
    QVERIFY(!credential.isEmpty());

    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    QString got;
    if (call == QLatin1String("verify")) {
        const DkResponseBean<QStringList> r = dkRunOnPool([&] { return core().verifySsid(credential); });
        QVERIFY(r.data.isEmpty());
        got = r.errCode;
    } else {
        const DkResponseBean<bool> r = dkRunOnPool([&] {
            return randCode ? account().loginWithRandCode(credential) : account().loginWithSsid(credential);
        });
        QVERIFY(!r.data);
        got = r.errCode;
    }
    QCOMPARE(got, errCode);
    QVERIFY(account().loginState().state != DkLoginState::LoggedIn);
    QString sid;
    account().sessionId(sid);
    QVERIFY(sid.isEmpty());
    QCOMPARE(events.count(), 0); // a sign-in event would have been delivered before the call returned
}

void TestDkCoreAccount::rateLimit() {
    const QString ssid = m_service.ssidFor(1, QStringLiteral("qq-ratelimited"));
    QString last;
    for (int i = 0; i < 12 && last != QLatin1String("apiRateLimitExceede"); ++i)
        last = dkRunOnPool([&] { return core().verifySsid(ssid); }).errCode;
    QCOMPARE(last, QStringLiteral("apiRateLimitExceede"));
}

void TestDkCoreAccount::userInfoFailures_data() {
    QTest::addColumn<QString>("hook");
    QTest::addColumn<QString>("errCode");
    QTest::newRow("session expired") << "/api/v1/test/expire-sessions"
                                     << "userNotLogin";
    QTest::newRow("user row gone") << "/api/v1/test/delete-user"
                                   << "UserNotExists";
    QTest::newRow("identities gone") << "/api/v1/test/drop-identities"
                                     << "InvalidAccount";
}

void TestDkCoreAccount::userInfoFailures() {
    QFETCH(QString, hook);
    QFETCH(QString, errCode);
    const QString uid = signInNewcomer(
        QStringLiteral("wx-doomed-") +
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY(!uid.isEmpty());

    QSignalSpy info(&m_probe, &DkListenerProbe::userInfo);
    account().refreshUserInfo();
    QTRY_VERIFY_WITH_TIMEOUT(!info.isEmpty(), 10000);
    QCOMPARE(info.takeFirst().at(0).toBool(), true);

    QCOMPARE(m_service.call("POST", hook, {{QStringLiteral("userid"), uid}}).status, 200);
    account().refreshUserInfo();
    QTRY_VERIFY_WITH_TIMEOUT(!info.isEmpty(), 10000);
    const QList<QVariant> result = info.takeFirst();
    QCOMPARE(result.at(0).toBool(), false);
    QCOMPARE(result.at(1).toString(), errCode);

    // What the session manager does next: a silent logout.
    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    account().logout(true);
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QCOMPARE(events.first().at(0).toInt(), int(DkLoginStateEvent::LoggedOut));
    QCOMPARE(account().loginState().state, int(DkLoginState::LoggedOut));
}

void TestDkCoreAccount::logoutEndsSession() {
    QVERIFY(!signInNewcomer(QStringLiteral("wx-leaving")).isEmpty());
    QString sid;
    account().sessionId(sid);
    QVERIFY(!sid.isEmpty());
    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    account().logout(false);
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QCOMPARE(events.first().at(0).toInt(), int(DkLoginStateEvent::LoggedOut));
    QString after;
    account().sessionId(after);
    QVERIFY(after.isEmpty());
    QString uid;
    QVERIFY(!account().userId(uid));
    DkUserInfo info;
    QVERIFY(!account().userInfo(info));
    // The service forgets the session too.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.call("GET", QStringLiteral("/api/v1/session"), {}, sid).errCode,
                              QStringLiteral("userNotLogin"), 10000);

    // A refresh without a session reports the sign-in as gone.
    QSignalSpy refreshed(&m_probe, &DkListenerProbe::userInfo);
    account().refreshUserInfo();
    QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 10000);
    QCOMPARE(refreshed.first().at(1).toString(), QStringLiteral("userNotLogin"));
}

void TestDkCoreAccount::authorizedUrl() {
    const QString payment = m_service.origin() + QStringLiteral("/vcl_svr/static/zebpay?csource=test");
    QString out;
    dkRunOnPool([&] {
        core().authorizedUrl(payment, out);
        return 0;
    });
    QVERIFY(out.isEmpty()); // nobody signed in: the page's own URL is used

    QVERIFY(!signInNewcomer(QStringLiteral("wx-payer")).isEmpty());
    dkRunOnPool([&] {
        core().authorizedUrl(payment, out);
        return 0;
    });
    const QUrl signedIn(out);
    QCOMPARE(signedIn.path(), QStringLiteral("/api/v1/web/autologin"));
    QCOMPARE(QUrlQuery(signedIn).queryItemValue(QStringLiteral("next"), QUrl::FullyDecoded),
             QStringLiteral("/vcl_svr/static/zebpay?csource=test"));

    // Other hosts never see the session.
    QString foreign = QStringLiteral("unchanged");
    dkRunOnPool([&] {
        core().authorizedUrl(QStringLiteral("http://127.0.0.2:9/steal"), foreign);
        return 0;
    });
    QVERIFY(foreign.isEmpty());
}

void TestDkCoreAccount::randCodeOfRemovedUser() {
    // The code was issued, then the user row went away before the client used it.
    const QString code = m_service.randCodeFor(QStringLiteral("13800000003"), QStringLiteral("zeb-pass-3"));
    QVERIFY(!code.isEmpty());
    QCOMPARE(m_service
                 .call("POST", QStringLiteral("/api/v1/test/delete-user"),
                       {{QStringLiteral("userid"), QStringLiteral("3")}})
                 .status,
             200);
    const DkResponseBean<bool> login = dkRunOnPool([&] { return account().loginWithRandCode(code); });
    QCOMPARE(login.errCode, QStringLiteral("UserNotExists"));
    QVERIFY(!login.data);
    QVERIFY(account().loginState().state != DkLoginState::LoggedIn);
}

QTEST_GUILESS_MAIN(TestDkCoreAccount)
#include "tst_dkcoreaccount.moc"
