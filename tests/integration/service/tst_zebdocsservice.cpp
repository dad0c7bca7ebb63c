#include "serviceprocess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

class TestZebDocsService final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void servesPagesAndProbe_data();
    void servesPagesAndProbe();
    void refusesPathTricksOnStaticFiles_data();
    void refusesPathTricksOnStaticFiles();

    void signsInWithSsidForEachThirdPartyType_data();
    void signsInWithSsidForEachThirdPartyType();
    void signsInWithQrCode();
    void signsInWithAccountAndRandomCode();
    void secondCheckGuardsTheSsidLogin();
    void registersANewIdentity();
    void refusesSignInWithEachUserState_data();
    void refusesSignInWithEachUserState();
    void refusesAccountLogins_data();
    void refusesAccountLogins();
    void captchaAccountNeedsTheShownCode();
    void limitsTheRateOfSignIns();
    void refusesForeignCallbacks();
    void ssidAndRandomCodeAreOneTime();
    void oneTimeCodesHoldUnderConcurrentUse();

    void sessionEndsWithLogoutAndExpiry();
    void sessionExpiresAfterTheTtl();
    void userInfoReportsVanishedAccounts();
    void authorizedUrlSignsInABrowserOnce();
    void paymentMakesAMember();

    void listsTheSeededDocuments();
    void downloadsWholeFilesThatMatchTheirHash();
    void downloadsRanges_data();
    void downloadsRanges();
    void resumesOnlyWhenTheContentIsUnchanged();
    void hidesOtherUsersFiles();

    void uploadsAndNeverOverwrites();
    void resumesAnUpload();
    void oneWriterPerUpload();
    void refusesBadUploadNames_data();
    void refusesBadUploadNames();
    void refusesOversizeUploadChunks();
    void cancelsAnUpload();
    void createsFoldersOnce();

    void refusesBadRequests_data();
    void refusesBadRequests();
    void answersTheMethodsOfEachRoute_data();
    void answersTheMethodsOfEachRoute();
    void refusesMalformedHttp();
    void answersHeadAndPipelinedRequests();
    void logsNoSecrets();
    void stopsCleanlyWithOpenConnections();

private:
    QJsonArray rootItems(const QString& session, qint64 group = 0);
    QJsonObject itemNamed(const QString& session, const QString& name);
    QString groupOf(const QString& session);

    ServiceProcess m_service;
    QString m_session; // user 2 (WeChat), the documents' owner in most tests
    QStringList m_secrets;
};

void TestZebDocsService::initTestCase() {
    QVERIFY2(m_service.start(), "the service did not announce its port");
    m_session = m_service.signInWithIdentity(2, "wx-li");
    QVERIFY(!m_session.isEmpty());
    m_secrets << m_session;
}

void TestZebDocsService::cleanupTestCase() {
    m_service.stop();
}

QString TestZebDocsService::groupOf(const QString& session) {
    return m_service.get("/api/v1/groups", session)
        .data.value("groups")
        .toArray()
        .at(0)
        .toObject()
        .value("groupid")
        .toString();
}

QJsonArray TestZebDocsService::rootItems(const QString& session, qint64 group) {
    const QString g = group ? QString::number(group) : groupOf(session);
    return m_service.get("/api/v1/files?groupid=" + g + "&parentid=0", session).data.value("items").toArray();
}

QJsonObject TestZebDocsService::itemNamed(const QString& session, const QString& name) {
    for (const QJsonValue& v : rootItems(session)) {
        if (v.toObject().value("fname").toString() == name)
            return v.toObject();
    }
    return {};
}

// ---- command line, pages

void TestZebDocsService::refusesBadCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("any address") << QStringList{"--listen", "0.0.0.0:0", "--data", "DATA"};
    QTest::newRow("LAN address") << QStringList{"--listen", "192.168.1.20:0", "--data", "DATA"};
    QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1", "--data", "DATA"};
    QTest::newRow("port out of range") << QStringList{"--listen", "127.0.0.1:70000", "--data", "DATA"};
    QTest::newRow("no data folder") << QStringList{"--listen", "127.0.0.1:0"};
    QTest::newRow("ttl past the year 2100")
        << QStringList{"--listen", "127.0.0.1:0", "--data", "DATA", "--session-ttl", "9000000000000000000"};
    QTest::newRow("zero ttl") << QStringList{"--listen", "127.0.0.1:0",   "--data",
                                             "DATA",     "--session-ttl", "0"};
    QTest::newRow("unknown option") << QStringList{"--listen", "127.0.0.1:0", "--data", "DATA",
                                                   "--open-wide"};
}

void TestZebDocsService::refusesBadCommandLines() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    args.replaceInStrings("DATA", dir.path());
    QProcess process;
    process.start(ServiceProcess::executable(), args);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(!process.readAllStandardOutput().contains("listening"));
    QVERIFY(!process.readAllStandardError().isEmpty());
}

void TestZebDocsService::servesPagesAndProbe_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("home") << "/?from=loft&v=1.5&channel=12070" << QByteArray("text/html")
                          << QByteArray("home.js");
    QTest::newRow("account centre") << "/usercenter/apps?hide=logout" << QByteArray("text/html")
                                    << QByteArray("账号中心");
    QTest::newRow("payment") << "/vcl_svr/static/zebpay?csource=home" << QByteArray("text/html")
                             << QByteArray("/static/pay.js");
    QTest::newRow("payment script") << "/static/pay.js" << QByteArray("text/javascript")
                                    << QByteArray("updateVipInfo");
    QTest::newRow("qr login") << "/v1/qrcodelogin?accessid=wxzebdocs0000001&qrcodetype=miniprogram"
                              << QByteArray("text/html") << QByteArray("/static/qrlogin.js");
    QTest::newRow("qr login script") << "/static/qrlogin.js" << QByteArray("text/javascript")
                                     << QByteArray("/api/v1/web/qrcode");
    QTest::newRow("account login") << "/v1/accountlogin?hide=back" << QByteArray("text/html")
                                   << QByteArray("/static/accountlogin.js");
    QTest::newRow("account login script")
        << "/static/accountlogin.js" << QByteArray("text/javascript") << QByteArray("loginCallback");
    QTest::newRow("qq") << "/v1/oauth/qq?state=x&callback=client" << QByteArray("text/html")
                        << QByteArray("/static/oauth.js");
    QTest::newRow("dingtalk") << "/v1/oauth/dingtalk?state=x&callback=client" << QByteArray("text/html")
                              << QByteArray("/static/oauth.js");
    QTest::newRow("third-party login script")
        << "/static/oauth.js" << QByteArray("text/javascript") << QByteArray("identity-login");
    QTest::newRow("second check") << "/v1/secondcheck?ticket=x" << QByteArray("text/html")
                                  << QByteArray("/static/secondcheck.js");
    QTest::newRow("second check script")
        << "/static/secondcheck.js" << QByteArray("text/javascript") << QByteArray("doubleCheckCallback");
    QTest::newRow("document") << "/doc/17?icontype=word" << QByteArray("text/html") << QByteArray("doc.js");
    QTest::newRow("bridge script") << "/static/zeb.js" << QByteArray("text/javascript")
                                   << QByteArray("cefQuery");
    QTest::newRow("kind icon") << "/static/icons/word.png" << QByteArray("image/png") << QByteArray("PNG");
    QTest::newRow("unknown kind icon")
        << "/static/icons/nonesuch.png" << QByteArray("image/png") << QByteArray("PNG");
    QTest::newRow("avatar") << "/api/v1/avatars/2.png" << QByteArray("image/png") << QByteArray("PNG");
    QTest::newRow("probe") << "/robots.txt" << QByteArray("text/plain") << QByteArray("User-agent");
}

void TestZebDocsService::servesPagesAndProbe() {
    QFETCH(QString, path);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, marker);
    const ServiceReply r = m_service.get(path);
    QCOMPARE(r.status, 200);
    QVERIFY2(r.header("Content-Type").startsWith(type), r.header("Content-Type"));
    QVERIFY(r.body.contains(marker));
    if (type == "text/html") {
        // Pages run only the service's own script files and style sheets.
        const QByteArray policy = r.header("Content-Security-Policy");
        QVERIFY2(policy.contains("script-src 'self'") && policy.contains("style-src 'self'") &&
                     !policy.contains("unsafe"),
                 policy);
        static const QRegularExpression inlineCode(
            QStringLiteral("<script(?![^>]*\\ssrc=)[^>]*>|\\sstyle=|<style|\\son[a-z]+=|javascript:"));
        const auto m = inlineCode.match(QString::fromUtf8(r.body));
        QVERIFY2(!m.hasMatch(), qPrintable(m.captured()));
    }
}

void TestZebDocsService::refusesPathTricksOnStaticFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("dot dot") << "/static/../home.html";
    QTest::newRow("encoded dot dot") << "/static/%2e%2e/home.html";
    QTest::newRow("dot dot to system") << "/static/../../../../etc/passwd";
    QTest::newRow("encoded slash") << "/static/..%2f..%2fetc%2fpasswd";
    QTest::newRow("backslash") << "/static/..%5c..%5chome.html";
    QTest::newRow("hidden file") << "/static/.stamp";
    QTest::newRow("double slash") << "/static//etc/passwd";
    QTest::newRow("missing") << "/static/nothing.js";
}

void TestZebDocsService::refusesPathTricksOnStaticFiles() {
    QFETCH(QString, path);
    // Sent as raw bytes: an HTTP client library would resolve the dot segments itself.
    const QByteArray answer =
        m_service.rawRequest("GET " + path.toLatin1() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 404 "), answer.left(40));
    QVERIFY(answer.contains("\"errCode\":\"NotFound\""));
    QVERIFY(!answer.contains("root:") && !answer.contains("<html"));
}

// ---- sign-in

void TestZebDocsService::signsInWithSsidForEachThirdPartyType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("name");
    QTest::newRow("QQ") << 1 << "qq-zhang"
                        << "张伟";
    QTest::newRow("WeChat") << 2 << "wx-li"
                            << "李娜";
    QTest::newRow("DingTalk admin") << 4 << "dd-zhao"
                                    << "赵敏";
}

void TestZebDocsService::signsInWithSsidForEachThirdPartyType() {
    QFETCH(int, type);
    QFETCH(QString, identity);
    QFETCH(QString, name);
    if (type == 1 || type == 4) {
        const ServiceReply url = m_service.get(QStringLiteral("/api/v1/auth/url?type=%1").arg(type));
        QCOMPARE(url.errCode, QString());
        QVERIFY(url.data.value("url").toString().startsWith(m_service.origin() + "/v1/oauth/"));
        QCOMPARE(m_service.get(QUrl(url.data.value("url").toString()).path()).status, 200);
    }
    const QString ssid = m_service.ssidFor(type, identity);
    QVERIFY(!ssid.isEmpty());
    const ServiceReply verify = m_service.post("/api/v1/auth/verify", {{"ssid", ssid}});
    QCOMPARE(verify.errCode, QString());
    const QJsonObject user = verify.data.value("users").toArray().at(0).toObject();
    QCOMPARE(user.value("displayName").toString(), name);
    const ServiceReply twice =
        m_service.post("/api/v1/auth/twice-verify", {{"ssid", ssid}, {"userid", user.value("userid")}});
    QCOMPARE(twice.data.value("needed").toBool(true), false);
    const ServiceReply login = m_service.post("/api/v1/session/ssid", {{"ssid", ssid}});
    QCOMPARE(login.errCode, QString());
    const QString sid = login.data.value("sessionId").toString();
    QCOMPARE(sid.size(), 43);
    QCOMPARE(login.data.value("user").toObject().value("displayName").toString(), name);
    const ServiceReply info = m_service.get("/api/v1/user/info", sid);
    QCOMPARE(info.data.value("userid"), user.value("userid"));
    QCOMPARE(info.data.value("loginType").toInt(), type);
    m_secrets << ssid << sid;
}

void TestZebDocsService::signsInWithQrCode() {
    const ServiceReply code = m_service.post("/api/v1/web/qrcode", {{"accessid", "wxzebdocs0000001"}});
    QCOMPARE(code.status, 201);
    const QString id = code.data.value("codeId").toString();
    QCOMPARE(m_service.get("/api/v1/web/qrcode/" + id).data.value("state").toString(), QString("waiting"));
    QCOMPARE(m_service.post("/api/v1/web/qrcode/" + id + "/scan", {{"identity", "wx-li"}}).errCode,
             QString());
    QCOMPARE(m_service.post("/api/v1/web/qrcode/" + id + "/scan", {{"identity", "wx-li"}}).errCode,
             QString("BadRequest"));
    QCOMPARE(m_service.call("HEAD", "/api/v1/web/qrcode/" + id).status, 200); // looks, takes nothing
    const ServiceReply scanned = m_service.get("/api/v1/web/qrcode/" + id);
    QCOMPARE(scanned.data.value("state").toString(), QString("scanned"));
    const QString ssid = scanned.data.value("ssid").toString();
    QVERIFY(!ssid.isEmpty());
    QVERIFY2(!m_service.get("/api/v1/web/qrcode/" + id).data.contains("ssid"), "the ssid is handed out once");
    QCOMPARE(m_service.post("/api/v1/session/ssid", {{"ssid", ssid}}).errCode, QString());
    QCOMPARE(m_service.get("/api/v1/web/qrcode/unknown-code-id").errCode, QString("NotFound"));
    m_secrets << ssid;
}

void TestZebDocsService::signsInWithAccountAndRandomCode() {
    for (const QString account : {"13800000003", "wangfang@example.com"}) {
        const ServiceReply login =
            m_service.post("/api/v1/web/account-login", {{"account", account}, {"password", "zeb-pass-3"}});
        QCOMPARE(login.errCode, QString());
        const QString code = login.data.value("randCode").toString();
        const ServiceReply session = m_service.post("/api/v1/session/randcode", {{"randCode", code}});
        QCOMPARE(session.errCode, QString());
        QCOMPARE(session.data.value("user").toObject().value("displayName").toString(), QString("王芳"));
        m_secrets << code << session.data.value("sessionId").toString();
    }
}

void TestZebDocsService::secondCheckGuardsTheSsidLogin() {
    const QString ssid = m_service.ssidFor(2, "wx-chen");
    const QString user = m_service.post("/api/v1/auth/verify", {{"ssid", ssid}})
                             .data.value("users")
                             .toArray()
                             .at(0)
                             .toObject()
                             .value("userid")
                             .toString();
    QVERIFY(!user.isEmpty());
    QCOMPARE(m_service.post("/api/v1/auth/twice-verify", {{"ssid", ssid}, {"userid", user}})
                 .data.value("needed")
                 .toBool(),
             true);
    QCOMPARE(m_service.post("/api/v1/auth/twice-verify", {{"ssid", ssid}, {"userid", "1"}}).errCode,
             QString("BadRequest"));
    const ServiceReply early = m_service.post("/api/v1/session/ssid", {{"ssid", ssid}});
    QCOMPARE(early.status, 403);
    QCOMPARE(early.errCode, QString("SecondVerifyFail"));

    const QUrl page(m_service.post("/api/v1/auth/twice-verify/url", {{"ssid", ssid}, {"userid", user}})
                        .data.value("url")
                        .toString());
    QCOMPARE(page.path(), QString("/v1/secondcheck"));
    const QString ticket = QUrlQuery(page).queryItemValue("ticket");
    QCOMPARE(m_service.get("/api/v1/web/second-check?ticket=" + ticket).data.value("maskedPhone").toString(),
             QString("138****0005"));
    QCOMPARE(m_service.call("HEAD", "/api/v1/web/second-check?ticket=" + ticket).status, 200);
    const ServiceReply wrong =
        m_service.post("/api/v1/web/second-check", {{"ticket", ticket}, {"code", "000000"}});
    QCOMPARE(wrong.errCode, QString("SecondVerifyFail"));
    const ServiceReply right =
        m_service.post("/api/v1/web/second-check", {{"ticket", ticket}, {"code", "246810"}});
    QCOMPARE(right.errCode, QString());
    const QString checked = right.data.value("ssid").toString();
    QVERIFY(!checked.isEmpty() && checked != ssid);
    QCOMPARE(m_service.post("/api/v1/web/second-check", {{"ticket", ticket}, {"code", "246810"}}).errCode,
             QString("InvalidTicket"));
    QCOMPARE(m_service.post("/api/v1/session/ssid", {{"ssid", ssid}}).errCode, QString("InvalidSsid"));
    QCOMPARE(m_service.post("/api/v1/auth/twice-verify", {{"ssid", checked}, {"userid", user}})
                 .data.value("needed")
                 .toBool(true),
             false);
    QCOMPARE(m_service.post("/api/v1/session/ssid", {{"ssid", checked}}).errCode, QString());
    m_secrets << ssid << checked << ticket;
}

void TestZebDocsService::registersANewIdentity() {
    const QString ssid = m_service
                             .post("/api/v1/web/identity-login",
                                   {{"type", 2}, {"identity", "wx-newcomer"}, {"nickname", "新同学"}})
                             .data.value("ssid")
                             .toString();
    const ServiceReply verify = m_service.post("/api/v1/auth/verify", {{"ssid", ssid}});
    QCOMPARE(verify.status, 404);
    QCOMPARE(verify.errCode, QString("needRigister"));
    QCOMPARE(m_service.post("/api/v1/session/ssid", {{"ssid", ssid}}).errCode, QString("needRigister"));
    const ServiceReply reg = m_service.post("/api/v1/session/register", {{"ssid", ssid}});
    QCOMPARE(reg.errCode, QString());
    QCOMPARE(reg.data.value("newUser").toBool(), true);
    QCOMPARE(reg.data.value("user").toObject().value("displayName").toString(), QString("新同学"));
    const QString sid = reg.data.value("sessionId").toString();
    QVERIFY(!groupOf(sid).isEmpty());
    QCOMPARE(rootItems(sid).size(), 0);

    const QString again = m_service.ssidFor(2, "wx-newcomer");
    QCOMPARE(m_service.post("/api/v1/auth/verify", {{"ssid", again}}).errCode, QString());
    QCOMPARE(m_service.post("/api/v1/session/register", {{"ssid", again}}).errCode, QString("BadRequest"));
}

void TestZebDocsService::refusesSignInWithEachUserState_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("banned") << 2 << "wx-banned" << 403 << "UserIsBanned";
    QTest::newRow("suspended") << 2 << "wx-suspended" << 403 << "UserSuspend";
    QTest::newRow("limited") << 2 << "wx-limited" << 403 << "UserIsLimited";
    QTest::newRow("deleted") << 2 << "wx-deleted" << 403 << "UserIsDeleted";
    QTest::newRow("not active") << 2 << "wx-inactive" << 403 << "UserNotActive";
    QTest::newRow("corporate user by WeChat") << 2 << "wx-corp" << 403 << "CorpUserDenied";
    QTest::newRow("unknown DingTalk role") << 4 << "dd-guest" << 403 << "InvalidRole";
    QTest::newRow("member where admins only") << 4 << "dd-member" << 403 << "permissionDenied";
    QTest::newRow("dangling identity") << 2 << "wx-dangling" << 500 << "unKnownError";
    QTest::newRow("not registered") << 1 << "qq-stranger" << 404 << "needRigister";
}

void TestZebDocsService::refusesSignInWithEachUserState() {
    QFETCH(int, type);
    QFETCH(QString, identity);
    QFETCH(int, status);
    QFETCH(QString, code);
    const QString ssid = m_service.ssidFor(type, identity);
    QVERIFY(!ssid.isEmpty());
    for (const char* path : {"/api/v1/auth/verify", "/api/v1/session/ssid"}) {
        const ServiceReply r = m_service.post(path, {{"ssid", ssid}});
        QCOMPARE(r.status, status);
        QCOMPARE(r.errCode, code);
        QVERIFY(!r.data.contains("sessionId"));
    }
}

void TestZebDocsService::refusesAccountLogins_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("loginCode");
    QTest::addColumn<QString>("sessionCode");
    QTest::newRow("not a phone or mail") << "zhangsan"
                                         << "x"
                                         << "InvalidAccount"
                                         << "";
    QTest::newRow("short phone") << "1380000"
                                 << "x"
                                 << "InvalidAccount"
                                 << "";
    QTest::newRow("unknown phone") << "13800000077"
                                   << "x"
                                   << "UserNotExists"
                                   << "";
    QTest::newRow("wrong password") << "13800000003"
                                    << "zeb-pass-x"
                                    << "wrongPassword"
                                    << "";
    QTest::newRow("empty password") << "wangfang@example.com"
                                    << ""
                                    << "wrongPassword"
                                    << "";
    QTest::newRow("banned after the password") << "13800000009"
                                               << "zeb-pass-9"
                                               << ""
                                               << "UserIsBanned";
}

void TestZebDocsService::refusesAccountLogins() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, loginCode);
    QFETCH(QString, sessionCode);
    const ServiceReply login =
        m_service.post("/api/v1/web/account-login", {{"account", account}, {"password", password}});
    QCOMPARE(login.errCode, loginCode);
    if (!loginCode.isEmpty()) {
        QVERIFY(!login.data.contains("randCode"));
        return;
    }
    const ServiceReply session =
        m_service.post("/api/v1/session/randcode", {{"randCode", login.data.value("randCode").toString()}});
    QCOMPARE(session.errCode, sessionCode);
    QVERIFY(!session.data.contains("sessionId"));
}

void TestZebDocsService::captchaAccountNeedsTheShownCode() {
    const QJsonObject base{{"account", "captcha@example.com"}, {"password", "zeb-pass-6"}};
    // Asked for before it is judged.
    QCOMPARE(m_service.post("/api/v1/web/account-login", base).errCode, QString("NeedCaptcha"));
    ServiceReply captcha = m_service.get("/api/v1/web/captcha");
    QJsonObject wrong = base;
    wrong.insert("captchaId", captcha.data.value("captchaId"));
    wrong.insert("captcha", "x" + captcha.data.value("code").toString());
    QCOMPARE(m_service.post("/api/v1/web/account-login", wrong).errCode, QString("InvalidCaptcha"));
    wrong.insert("captcha", captcha.data.value("code"));
    QCOMPARE(m_service.post("/api/v1/web/account-login", wrong).errCode,
             QString("InvalidCaptcha")); // one try per captcha
    captcha = m_service.get("/api/v1/web/captcha");
    QJsonObject right = base;
    right.insert("captchaId", captcha.data.value("captchaId"));
    right.insert("captcha", captcha.data.value("code"));
    QCOMPARE(m_service.post("/api/v1/web/account-login", right).errCode, QString());
}

void TestZebDocsService::limitsTheRateOfSignIns() {
    const QJsonObject body{{"account", "13800000003"}, {"password", "not-it"}};
    QStringList codes;
    for (int i = 0; i < 11; ++i)
        codes << m_service.post("/api/v1/web/account-login", body).errCode;
    QCOMPARE(codes.first(), QString("wrongPassword"));
    const ServiceReply limited = m_service.post("/api/v1/web/account-login", body);
    QCOMPARE(limited.status, 429);
    QCOMPARE(limited.errCode, QString("apiRateLimitExceede"));
    // Other accounts are not affected.
    QCOMPARE(m_service
                 .post("/api/v1/web/account-login",
                       {{"account", "wangfang@example.com"}, {"password", "zeb-pass-3"}})
                 .errCode,
             QString());
}

void TestZebDocsService::refusesForeignCallbacks() {
    QCOMPARE(m_service
                 .post("/api/v1/web/identity-login",
                       {{"type", 1}, {"identity", "qq-zhang"}, {"callback", "https://evil.example/"}})
                 .errCode,
             QString("InvalidCallback"));
    QCOMPARE(m_service.post("/api/v1/web/qrcode", {{"accessid", "wx-someone-else"}}).errCode,
             QString("InvalidCallback"));
    QCOMPARE(m_service.get("/api/v1/auth/url?type=2").errCode, QString("BadRequest"));
}

void TestZebDocsService::ssidAndRandomCodeAreOneTime() {
    const QString ssid = m_service.ssidFor(1, "qq-zhang");
    QCOMPARE(m_service.post("/api/v1/session/ssid", {{"ssid", ssid}}).errCode, QString());
    QCOMPARE(m_service.post("/api/v1/session/ssid", {{"ssid", ssid}}).errCode, QString("InvalidSsid"));
    QCOMPARE(m_service.post("/api/v1/auth/verify", {{"ssid", ssid}}).errCode, QString("InvalidSsid"));
    QCOMPARE(m_service.post("/api/v1/auth/verify", {{"ssid", "made-up"}}).errCode, QString("InvalidSsid"));
    const QString code = m_service
                             .post("/api/v1/web/account-login",
                                   {{"account", "wangfang@example.com"}, {"password", "zeb-pass-3"}})
                             .data.value("randCode")
                             .toString();
    QCOMPARE(m_service.post("/api/v1/session/randcode", {{"randCode", code}}).errCode, QString());
    QCOMPARE(m_service.post("/api/v1/session/randcode", {{"randCode", code}}).errCode,
             QString("InvalidRandCode"));
}

void TestZebDocsService::oneTimeCodesHoldUnderConcurrentUse() {
    // An identity of its own: all eight tries may count as sign-in attempts, and the other
    // tests' sign-ins of a shared identity would then pass the limit of ten a minute.
    const ServiceReply registered =
        m_service.post("/api/v1/session/register", {{"ssid", m_service.ssidFor(1, "qq-concurrent")}});
    QCOMPARE(registered.status, 200);
    const QString ssid = m_service.ssidFor(1, "qq-concurrent");
    const QList<ServiceReply> ssidReplies =
        m_service.postAtOnce("/api/v1/session/ssid", QList<QJsonObject>(8, {{"ssid", ssid}}));
    const QString code = m_service
                             .post("/api/v1/web/account-login",
                                   {{"account", "wangfang@example.com"}, {"password", "zeb-pass-3"}})
                             .data.value("randCode")
                             .toString();
    const QList<ServiceReply> codeReplies =
        m_service.postAtOnce("/api/v1/session/randcode", QList<QJsonObject>(8, {{"randCode", code}}));
    for (const auto& replies : {ssidReplies, codeReplies}) {
        int sessions = 0;
        for (const ServiceReply& r : replies) {
            QVERIFY2(r.isEnvelope, r.body.left(80));
            sessions += r.errCode.isEmpty() ? 1 : 0;
        }
        QCOMPARE(sessions, 1);
    }
}

// ---- sessions

void TestZebDocsService::sessionEndsWithLogoutAndExpiry() {
    const QString a = m_service.signInWithIdentity(1, "qq-zhang");
    const QString b = m_service.signInWithIdentity(1, "qq-zhang");
    QCOMPARE(m_service.get("/api/v1/session", a).errCode, QString());
    QCOMPARE(
        m_service.call("DELETE", "/api/v1/session", QByteArray(), {{"X-Zeb-Session", a.toLatin1()}}).errCode,
        QString());
    const ServiceReply gone = m_service.get("/api/v1/user/info", a);
    QCOMPARE(gone.status, 401);
    QCOMPARE(gone.errCode, QString("userNotLogin"));
    QCOMPARE(m_service.get("/api/v1/session", b).errCode, QString()); // the other session lives on

    const QString user = m_service.get("/api/v1/session", b).data.value("userid").toString();
    QCOMPARE(m_service.post("/api/v1/test/expire-sessions", {{"userid", user}}).errCode, QString());
    QCOMPARE(m_service.get("/api/v1/files?groupid=1", b).errCode, QString("userNotLogin"));
    // The cookie form is checked the same way.
    QCOMPARE(m_service.get("/api/v1/user/info", QString(), {{"Cookie", "zeb_sid=" + b.toLatin1()}}).errCode,
             QString("userNotLogin"));
    QCOMPARE(m_service.get("/api/v1/user/info", QString(), {{"Cookie", "zeb_sid=" + m_session.toLatin1()}})
                 .errCode,
             QString());
}

void TestZebDocsService::sessionExpiresAfterTheTtl() {
    ServiceProcess shortLived;
    QVERIFY(shortLived.start({"--seed", "--session-ttl", "1"}));
    const QString sid = shortLived.signInWithIdentity(2, "wx-li");
    QVERIFY(!sid.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(shortLived.get("/api/v1/user/info", sid).errCode, QString("userNotLogin"),
                              20000);
    QCOMPARE(shortLived.post("/api/v1/test/expire-sessions", {{"userid", "2"}}).errCode, QString("NotFound"));
}

void TestZebDocsService::userInfoReportsVanishedAccounts() {
    const auto newUser = [&](const QString& identity) {
        const QString ssid = m_service.ssidFor(2, identity);
        return m_service.post("/api/v1/session/register", {{"ssid", ssid}}).data;
    };
    const QJsonObject dropped = newUser("wx-dropped");
    QCOMPARE(m_service.post("/api/v1/test/drop-identities", {{"userid", dropped.value("userid")}}).errCode,
             QString());
    QCOMPARE(m_service.get("/api/v1/user/info", dropped.value("sessionId").toString()).errCode,
             QString("InvalidAccount"));

    const QJsonObject removed = newUser("wx-removed");
    QCOMPARE(m_service.post("/api/v1/test/delete-user", {{"userid", removed.value("userid")}}).errCode,
             QString());
    const ServiceReply r = m_service.get("/api/v1/user/info", removed.value("sessionId").toString());
    QCOMPARE(r.status, 404);
    QCOMPARE(r.errCode, QString("UserNotExists"));

    const QJsonObject banned = newUser("wx-banned-later");
    m_service.post("/api/v1/test/user-flags", {{"userid", banned.value("userid")}, {"banned", true}});
    QCOMPARE(m_service.get("/api/v1/user/info", banned.value("sessionId").toString()).errCode,
             QString("UserIsBanned"));
}

void TestZebDocsService::authorizedUrlSignsInABrowserOnce() {
    const QString target = m_service.origin() + "/vcl_svr/static/zebpay?csource=vip%20box";
    QCOMPARE(m_service
                 .post("/api/v1/authorized-url", {{"url", "https://evil.example/vcl_svr/static/zebpay"}},
                       m_session)
                 .errCode,
             QString("InvalidUrl"));
    QCOMPARE(m_service.post("/api/v1/authorized-url", {{"url", "http://127.0.0.1:1/x"}}, m_session).errCode,
             QString("InvalidUrl"));
    QCOMPARE(m_service.post("/api/v1/authorized-url", {{"url", target}}).errCode, QString("userNotLogin"));
    const QUrl url(
        m_service.post("/api/v1/authorized-url", {{"url", target}}, m_session).data.value("url").toString());
    QCOMPARE(url.path(), QString("/api/v1/web/autologin"));
    const QString path = url.path() + "?" + url.query(QUrl::FullyEncoded);
    const ServiceReply look = m_service.call("HEAD", path); // signs nobody in, leaves the ticket
    QCOMPARE(look.status, 302);
    QCOMPARE(look.header("Set-Cookie"), QByteArray());
    const ServiceReply first = m_service.get(path);
    QCOMPARE(first.status, 302);
    QCOMPARE(first.header("Location"), QByteArray("/vcl_svr/static/zebpay?csource=vip%20box"));
    const QByteArray cookie = first.header("Set-Cookie");
    QVERIFY(cookie.startsWith("zeb_sid=") && cookie.contains("HttpOnly"));
    const QByteArray sid = cookie.mid(8, cookie.indexOf(';') - 8);
    QCOMPARE(m_service.get("/api/v1/user/info", QString(), {{"Cookie", "zeb_sid=" + sid}})
                 .data.value("userid")
                 .toString(),
             QString("2"));
    QCOMPARE(m_service.get(path).errCode, QString("InvalidTicket"));
    m_secrets << QUrlQuery(url).queryItemValue("ticket") << QString::fromLatin1(sid);
}

void TestZebDocsService::paymentMakesAMember() {
    const QString sid = m_service.signInWithIdentity(4, "dd-zhao");
    QCOMPARE(m_service.get("/api/v1/user/info", sid).data.value("vipLevel").toInt(), 0);
    QCOMPARE(m_service.get("/api/v1/pay/plans").data.value("plans").toArray().size(), 3);
    QCOMPARE(m_service.post("/api/v1/pay/orders", {{"planid", "nope"}}, sid).errCode, QString("NotFound"));
    const ServiceReply order =
        m_service.post("/api/v1/pay/orders", {{"planid", "y1"}, {"csource", "home"}}, sid);
    QCOMPARE(order.status, 201);
    const QString path = "/api/v1/pay/orders/" + order.data.value("orderid").toString() + "/complete";
    QCOMPARE(m_service.post(path, {}, m_session).errCode, QString("NotFound")); // someone else's order
    const ServiceReply paid = m_service.post(path, {}, sid);
    QCOMPARE(paid.data.value("state").toString(), QString("paid"));
    QCOMPARE(paid.data.value("vipLevel").toInt(), 1);
    const qint64 until = qint64(paid.data.value("vipExpiresAt").toDouble());
    QVERIFY(until > QDateTime::currentSecsSinceEpoch() + 300 * 24 * 3600);
    QCOMPARE(qint64(m_service.post(path, {}, sid).data.value("vipExpiresAt").toDouble()),
             until); // paying twice adds nothing
    QCOMPARE(m_service.get("/api/v1/user/info", sid).data.value("vipLevel").toInt(), 1);
}

// ---- documents and downloads

void TestZebDocsService::listsTheSeededDocuments() {
    QSet<QString> kinds;
    bool big = false;
    for (const QJsonValue& v : rootItems(m_session)) {
        const QJsonObject item = v.toObject();
        kinds.insert(item.value("kind").toString());
        if (item.value("ftype").toString() == "file") {
            const QUrl url(item.value("url").toString());
            QCOMPARE(url.path(), "/doc/" + item.value("id").toString());
            QCOMPARE(QUrlQuery(url).queryItemValue("icontype"), item.value("kind").toString());
        }
        big = big || item.value("fsize").toDouble() > 50 * 1024 * 1024;
    }
    for (const char* kind :
         {"word", "excel", "ppt", "pdf", "note", "pom", "pof", "pic", "h5", "zip", "txt", "folder"})
        QVERIFY2(kinds.contains(kind), kind);
    QVERIFY(big);
    const QJsonArray first = rootItems(m_session);
    QCOMPARE(first.at(0).toObject().value("ftype").toString(), QString("folder"));
    const QString folder = first.at(0).toObject().value("id").toString();
    QCOMPARE(m_service.get("/api/v1/files?groupid=" + groupOf(m_session) + "&parentid=" + folder, m_session)
                 .data.value("items")
                 .toArray()
                 .size(),
             2);
}

void TestZebDocsService::downloadsWholeFilesThatMatchTheirHash() {
    for (const QString name : {"说明.txt", "团队合影.png", "安装镜像.iso"}) {
        const QJsonObject item = itemNamed(m_session, name);
        const ServiceReply r =
            m_service.get("/api/v1/files/" + item.value("id").toString() + "/content", m_session);
        QCOMPARE(r.status, 200);
        QCOMPARE(qint64(r.body.size()), qint64(item.value("fsize").toDouble()));
        QCOMPARE(r.header("X-Zeb-File-Size").toLongLong(), qint64(item.value("fsize").toDouble()));
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(r.body, QCryptographicHash::Sha256).toHex()),
                 item.value("sha256").toString());
        QCOMPARE(r.header("ETag"), '"' + item.value("historyid").toString().toLatin1() + '"');
        QVERIFY(r.header("Content-Disposition").startsWith("attachment; filename*=UTF-8''"));
        QCOMPARE(r.header("X-Content-Type-Options"), QByteArray("nosniff"));
    }
    const QJsonObject big = itemNamed(m_session, "安装镜像.iso");
    const ServiceReply head =
        m_service.call("HEAD", "/api/v1/files/" + big.value("id").toString() + "/content", QByteArray(),
                       {{"X-Zeb-Session", m_session.toLatin1()}});
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Length").toLongLong(), qint64(64) << 20);
    QVERIFY(head.body.isEmpty());
}

void TestZebDocsService::downloadsRanges_data() {
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    const qint64 size = 150; // 说明.txt
    QTest::newRow("first ten") << QByteArray("bytes=0-9") << 206 << qint64(0) << qint64(10);
    QTest::newRow("open end") << QByteArray("bytes=140-") << 206 << qint64(140) << qint64(10);
    QTest::newRow("suffix") << QByteArray("bytes=-5") << 206 << size - 5 << qint64(5);
    QTest::newRow("suffix longer than file") << QByteArray("bytes=-500") << 206 << qint64(0) << size;
    QTest::newRow("end past the size") << QByteArray("bytes=100-9999") << 206 << qint64(100) << size - 100;
    QTest::newRow("start at the size") << QByteArray("bytes=150-") << 416 << qint64(0) << qint64(0);
    QTest::newRow("reversed") << QByteArray("bytes=20-10") << 416 << qint64(0) << qint64(0);
    QTest::newRow("not bytes") << QByteArray("lines=0-10") << 416 << qint64(0) << qint64(0);
    QTest::newRow("garbage") << QByteArray("bytes=abc") << 416 << qint64(0) << qint64(0);
    QTest::newRow("two ranges") << QByteArray("bytes=0-1,5-6") << 416 << qint64(0) << qint64(0);
    QTest::newRow("huge number") << QByteArray("bytes=99999999999999999999-") << 416 << qint64(0)
                                 << qint64(0);
}

void TestZebDocsService::downloadsRanges() {
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    const QJsonObject item = itemNamed(m_session, "说明.txt");
    const QString path = "/api/v1/files/" + item.value("id").toString() + "/content";
    const QByteArray whole = m_service.get(path, m_session).body;
    QCOMPARE(whole.size(), 150);
    const ServiceReply r = m_service.get(path, m_session, {{"Range", range}});
    QCOMPARE(r.status, status);
    if (status == 416) {
        QCOMPARE(r.errCode, QString("InvalidRange"));
        QCOMPARE(r.header("Content-Range"), QByteArray("bytes */150"));
        return;
    }
    QCOMPARE(r.body, whole.mid(int(start), int(length)));
    QCOMPARE(r.header("Content-Range"),
             "bytes " + QByteArray::number(start) + '-' + QByteArray::number(start + length - 1) + "/150");
}

void TestZebDocsService::resumesOnlyWhenTheContentIsUnchanged() {
    const QJsonObject item = itemNamed(m_session, "说明.txt");
    const QString path = "/api/v1/files/" + item.value("id").toString() + "/content";
    const QByteArray etag = '"' + item.value("historyid").toString().toLatin1() + '"';
    QCOMPARE(m_service.get(path, m_session, {{"Range", "bytes=100-"}, {"If-Range", etag}}).status, 206);
    const ServiceReply changed =
        m_service.get(path, m_session, {{"Range", "bytes=100-"}, {"If-Range", "\"1\""}});
    QCOMPARE(changed.status, 200);
    QCOMPARE(changed.body.size(), 150);
    QCOMPARE(m_service.get(path + "?historyid=" + item.value("historyid").toString(), m_session).status, 200);
    QCOMPARE(m_service.get(path + "?historyid=1", m_session).errCode, QString("NotFound"));
}

void TestZebDocsService::hidesOtherUsersFiles() {
    const QString other = m_service.signInWithIdentity(1, "qq-zhang");
    const QJsonObject mine = itemNamed(m_session, "说明.txt");
    const QString id = mine.value("id").toString();
    QCOMPARE(m_service.get("/api/v1/files/" + id, other).errCode, QString("NotFound"));
    QCOMPARE(m_service.get("/api/v1/files/" + id + "/content", other).errCode, QString("NotFound"));
    QCOMPARE(m_service.get("/api/v1/files?groupid=" + groupOf(m_session), other).errCode,
             QString("NotFound"));
    QCOMPARE(m_service
                 .post("/api/v1/uploads",
                       {{"groupid", groupOf(m_session)}, {"parentid", "0"}, {"fname", "x.txt"}, {"fsize", 1}},
                       other)
                 .errCode,
             QString("NotFound"));
    QCOMPARE(m_service.get("/api/v1/files/" + id + "/content").errCode, QString("userNotLogin"));
}

// ---- uploads

void TestZebDocsService::uploadsAndNeverOverwrites() {
    const QJsonObject original = itemNamed(m_session, "说明.txt");
    const QByteArray before =
        m_service.get("/api/v1/files/" + original.value("id").toString() + "/content", m_session).body;
    const QByteArray content = "新的说明内容\n";
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        const ServiceReply start = m_service.post("/api/v1/uploads",
                                                  {{"groupid", groupOf(m_session)},
                                                   {"parentid", "0"},
                                                   {"fname", "说明.txt"},
                                                   {"fsize", content.size()}},
                                                  m_session);
        QCOMPARE(start.status, 201);
        const ServiceReply put = m_service.call(
            "PUT", "/api/v1/uploads/" + start.data.value("uploadId").toString() + "?offset=0", content,
            {{"X-Zeb-Session", m_session.toLatin1()}, {"Content-Type", "application/octet-stream"}});
        QCOMPARE(put.errCode, QString());
        QCOMPARE(put.data.value("done").toBool(), true);
        const QJsonObject item = put.data.value("item").toObject();
        names << item.value("fname").toString();
        QCOMPARE(item.value("kind").toString(), QString("txt"));
        QCOMPARE(m_service.get("/api/v1/files/" + item.value("id").toString() + "/content", m_session).body,
                 content);
    }
    QCOMPARE(names, QStringList({"说明 (1).txt", "说明 (2).txt"}));
    QCOMPARE(m_service.get("/api/v1/files/" + original.value("id").toString() + "/content", m_session).body,
             before);

    const ServiceReply empty = m_service.post(
        "/api/v1/uploads",
        {{"groupid", groupOf(m_session)}, {"parentid", "0"}, {"fname", "空文件"}, {"fsize", 0}}, m_session);
    QCOMPARE(empty.data.value("done").toBool(), true);
    QCOMPARE(empty.data.value("item").toObject().value("fsize").toInt(-1), 0);
}

void TestZebDocsService::resumesAnUpload() {
    QByteArray content(300000, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 251);
    const ServiceReply start = m_service.post("/api/v1/uploads",
                                              {{"groupid", groupOf(m_session)},
                                               {"parentid", "0"},
                                               {"fname", "续传.bin"},
                                               {"fsize", content.size()}},
                                              m_session);
    const QString path = "/api/v1/uploads/" + start.data.value("uploadId").toString();
    const QList<QPair<QByteArray, QByteArray>> auth{{"X-Zeb-Session", m_session.toLatin1()}};
    const ServiceReply first = m_service.call("PUT", path + "?offset=0", content.left(100000), auth);
    QCOMPARE(first.data.value("received").toInt(), 100000);
    QCOMPARE(first.data.value("done").toBool(), false);
    const ServiceReply wrong = m_service.call("PUT", path + "?offset=0", content.left(10), auth);
    QCOMPARE(wrong.status, 409);
    QCOMPARE(wrong.errCode, QString("InvalidOffset"));
    QCOMPARE(wrong.data.value("received").toInt(), 100000);
    QCOMPARE(m_service.call("PUT", path, content.mid(100000), auth).errCode,
             QString("InvalidOffset")); // no offset
    QCOMPARE(m_service.get(path, m_session).data.value("received").toInt(), 100000);
    const ServiceReply rest = m_service.call("PUT", path + "?offset=100000", content.mid(100000), auth);
    QCOMPARE(rest.data.value("done").toBool(), true);
    const QString id = rest.data.value("item").toObject().value("id").toString();
    QCOMPARE(m_service.get("/api/v1/files/" + id + "/content", m_session).body, content);
    QCOMPARE(m_service.call("PUT", path + "?offset=300000", "x", auth).status,
             409); // finished uploads take nothing more
}

void TestZebDocsService::oneWriterPerUpload() {
    const QByteArray content(2 << 20, 'z');
    const ServiceReply start = m_service.post("/api/v1/uploads",
                                              {{"groupid", groupOf(m_session)},
                                               {"parentid", "0"},
                                               {"fname", "并发.bin"},
                                               {"fsize", content.size()}},
                                              m_session);
    const QString path = "/api/v1/uploads/" + start.data.value("uploadId").toString();
    const QList<ServiceReply> replies = m_service.sendAtOnce(
        "PUT", path + "?offset=0", QList<QByteArray>(4, content), {{"X-Zeb-Session", m_session.toLatin1()}});
    int done = 0;
    for (const ServiceReply& r : replies) {
        QVERIFY2(r.isEnvelope, r.body.left(80));
        if (r.errCode.isEmpty())
            ++done;
        else
            QCOMPARE(r.errCode, QString("InvalidOffset"));
    }
    QCOMPARE(done, 1);
    const QJsonObject item = itemNamed(m_session, "并发.bin");
    QCOMPARE(qint64(item.value("fsize").toDouble()), qint64(content.size()));
    QCOMPARE(m_service.get("/api/v1/files/" + item.value("id").toString() + "/content", m_session).body,
             content);
}

void TestZebDocsService::refusesBadUploadNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("parent escape") << "../../escaped.txt";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("slash") << "a/b.txt";
    QTest::newRow("absolute") << "/tmp/escaped.txt";
    QTest::newRow("backslash") << "..\\escaped.txt";
    QTest::newRow("control character") << QString("a\x01.txt");
    QTest::newRow("too long") << QString(256, 'a');
    QTest::newRow("right-to-left override") << QString::fromUtf8("invoice\u202Etxt.exe");
    QTest::newRow("left-to-right isolate") << QString::fromUtf8("a\u2066b.txt");
    QTest::newRow("right-to-left mark") << QString::fromUtf8("a\u200Fb.txt");
    QTest::newRow("arabic letter mark") << QString::fromUtf8("a\u061Cb.txt");
    QTest::newRow("C1 control") << QString::fromUtf8("a\u0085b.txt");
}

void TestZebDocsService::refusesBadUploadNames() {
    QFETCH(QString, name);
    const int before = rootItems(m_session).size();
    for (const char* path : {"/api/v1/uploads", "/api/v1/folders"}) {
        const QJsonObject body{{"groupid", groupOf(m_session)},
                               {"parentid", "0"},
                               {"fname", name},
                               {"name", name},
                               {"fsize", 4}};
        const ServiceReply r = m_service.post(path, body, m_session);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.errCode, QString("InvalidFileName"));
    }
    QCOMPARE(rootItems(m_session).size(), before);
    // Nothing was created beside or above the data folder's own files.
    QDir data(m_service.dataDir());
    QVERIFY(!QFileInfo::exists(data.filePath("../escaped.txt")));
    QVERIFY(!QFileInfo::exists(data.filePath("escaped.txt")));
    QCOMPARE(data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                 .filter(QRegularExpression("^(?!zebdocs\\.sqlite)(?!blobs$)(?!uploads$)")),
             QStringList());
}

void TestZebDocsService::refusesOversizeUploadChunks() {
    const ServiceReply start = m_service.post(
        "/api/v1/uploads",
        {{"groupid", groupOf(m_session)}, {"parentid", "0"}, {"fname", "小.txt"}, {"fsize", 4}}, m_session);
    const QString path = "/api/v1/uploads/" + start.data.value("uploadId").toString();
    const ServiceReply big =
        m_service.call("PUT", path + "?offset=0", "12345", {{"X-Zeb-Session", m_session.toLatin1()}});
    QCOMPARE(big.status, 413);
    QCOMPARE(big.errCode, QString("BodyTooLarge"));
    QCOMPARE(m_service.get(path, m_session).data.value("received").toInt(-1), 0);
    QCOMPARE(
        m_service
            .post(
                "/api/v1/uploads",
                {{"groupid", groupOf(m_session)}, {"parentid", "0"}, {"fname", "巨大.bin"}, {"fsize", 1e13}},
                m_session)
            .errCode,
        QString("BadRequest"));
    QCOMPARE(
        m_service
            .post("/api/v1/uploads",
                  {{"groupid", groupOf(m_session)}, {"parentid", "0"}, {"fname", "负.bin"}, {"fsize", -1}},
                  m_session)
            .errCode,
        QString("BadRequest"));
    QCOMPARE(m_service
                 .post("/api/v1/uploads",
                       {{"groupid", groupOf(m_session)}, {"parentid", "0"}, {"fname", "无.bin"}}, m_session)
                 .errCode,
             QString("BadRequest"));
}

void TestZebDocsService::cancelsAnUpload() {
    const ServiceReply start = m_service.post(
        "/api/v1/uploads",
        {{"groupid", groupOf(m_session)}, {"parentid", "0"}, {"fname", "取消.txt"}, {"fsize", 10}},
        m_session);
    const QString id = start.data.value("uploadId").toString();
    const QString part = m_service.dataDir() + "/uploads/" + id + ".part";
    m_service.call("PUT", "/api/v1/uploads/" + id + "?offset=0", "12345",
                   {{"X-Zeb-Session", m_session.toLatin1()}});
    QVERIFY(QFileInfo::exists(part));
    QCOMPARE(
        m_service
            .call("DELETE", "/api/v1/uploads/" + id, QByteArray(), {{"X-Zeb-Session", m_session.toLatin1()}})
            .errCode,
        QString());
    QVERIFY(!QFileInfo::exists(part));
    QCOMPARE(m_service.get("/api/v1/uploads/" + id, m_session).errCode, QString("NotFound"));
    QVERIFY(itemNamed(m_session, "取消.txt").isEmpty());
}

void TestZebDocsService::createsFoldersOnce() {
    const QJsonObject body{{"groupid", groupOf(m_session)}, {"parentid", "0"}, {"name", "上传的文件夹"}};
    const ServiceReply first = m_service.post("/api/v1/folders", body, m_session);
    QCOMPARE(first.status, 201);
    const ServiceReply second = m_service.post("/api/v1/folders", body, m_session);
    QCOMPARE(second.status, 200);
    QCOMPARE(second.data.value("item").toObject().value("id"),
             first.data.value("item").toObject().value("id"));
    const QString folder = first.data.value("item").toObject().value("id").toString();
    const ServiceReply inside = m_service.post(
        "/api/v1/folders", {{"groupid", groupOf(m_session)}, {"parentid", folder}, {"name", "子目录"}},
        m_session);
    QCOMPARE(inside.data.value("item").toObject().value("parentid").toString(), folder);
    QCOMPARE(m_service
                 .post("/api/v1/folders",
                       {{"groupid", groupOf(m_session)}, {"parentid", "987654"}, {"name", "x"}}, m_session)
                 .errCode,
             QString("NotFound"));
}

// ---- bad requests, logging

void TestZebDocsService::refusesBadRequests_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("malformed JSON") << QByteArray("POST") << "/api/v1/auth/verify" << QByteArray("{\"ssid\":")
                                    << 400 << "BadRequest";
    QTest::newRow("JSON array") << QByteArray("POST") << "/api/v1/auth/verify" << QByteArray("[1,2]") << 400
                                << "BadRequest";
    QTest::newRow("empty body") << QByteArray("POST") << "/api/v1/session/randcode" << QByteArray("") << 400
                                << "BadRequest";
    QTest::newRow("missing member") << QByteArray("POST") << "/api/v1/auth/verify" << QByteArray("{}") << 400
                                    << "BadRequest";
    QTest::newRow("oversize body") << QByteArray("POST") << "/api/v1/web/account-login"
                                   << QByteArray("{\"account\":\"" + QByteArray(70000, 'a') + "\"}") << 413
                                   << "BodyTooLarge";
    QTest::newRow("unknown api path")
        << QByteArray("GET") << "/api/v1/nothing" << QByteArray() << 404 << "NotFound";
    QTest::newRow("unknown file id") << QByteArray("GET") << "/api/v1/files/123456789" << QByteArray() << 404
                                     << "NotFound";
    QTest::newRow("file id not a number")
        << QByteArray("GET") << "/api/v1/files/abc" << QByteArray() << 404 << "NotFound";
    QTest::newRow("unknown upload") << QByteArray("GET") << "/api/v1/uploads/unothing" << QByteArray() << 404
                                    << "NotFound";
    QTest::newRow("unknown order") << QByteArray("POST") << "/api/v1/pay/orders/nothing/complete"
                                   << QByteArray("{}") << 404 << "NotFound";
    QTest::newRow("wrong method") << QByteArray("GET") << "/api/v1/auth/verify" << QByteArray() << 405
                                  << "MethodNotAllowed";
    QTest::newRow("post to a page") << QByteArray("POST") << "/robots.txt" << QByteArray("{}") << 405
                                    << "MethodNotAllowed";
    QTest::newRow("bad group id") << QByteArray("GET") << "/api/v1/files?groupid=x" << QByteArray() << 400
                                  << "BadRequest";
    QTest::newRow("sql in a query value")
        << QByteArray("GET") << "/api/v1/files?groupid=1%20OR%201=1" << QByteArray() << 400 << "BadRequest";
    // Ids are digits or whole numbers from 0, names and identities are text: anything else is refused
    // before it can name a place or a person (user 2 owns group 2).
    QTest::newRow("group id left out")
        << QByteArray("POST") << "/api/v1/uploads"
        << QByteArray(R"({"parentid":"0","fname":"a.bin","fsize":1})") << 400 << "BadRequest";
    QTest::newRow("group id null") << QByteArray("POST") << "/api/v1/folders"
                                   << QByteArray(R"({"groupid":null,"parentid":"0","name":"x"})") << 400
                                   << "BadRequest";
    QTest::newRow("negative group id")
        << QByteArray("POST") << "/api/v1/folders"
        << QByteArray(R"({"groupid":-2,"parentid":"0","name":"x"})") << 400 << "BadRequest";
    QTest::newRow("group id with spaces")
        << QByteArray("POST") << "/api/v1/uploads"
        << QByteArray(R"({"groupid":" 2 ","parentid":"0","fname":"a.bin","fsize":1})") << 400 << "BadRequest";
    QTest::newRow("parent id null") << QByteArray("POST") << "/api/v1/folders"
                                    << QByteArray(R"({"groupid":"2","parentid":null,"name":"x"})") << 400
                                    << "BadRequest";
    QTest::newRow("parent id an array")
        << QByteArray("POST") << "/api/v1/uploads"
        << QByteArray(R"({"groupid":"2","parentid":[],"fname":"a.bin","fsize":1})") << 400 << "BadRequest";
    QTest::newRow("negative parent id in the query")
        << QByteArray("GET") << "/api/v1/files?groupid=2&parentid=-1" << QByteArray() << 400 << "BadRequest";
    QTest::newRow("folder name a number")
        << QByteArray("POST") << "/api/v1/folders"
        << QByteArray(R"({"groupid":"2","parentid":"0","name":12})") << 400 << "InvalidFileName";
    QTest::newRow("identity a number") << QByteArray("POST") << "/api/v1/web/identity-login"
                                       << QByteArray(R"({"type":2,"identity":12})") << 400 << "BadRequest";
    QTest::newRow("scanned identity a number") << QByteArray("POST") << "/api/v1/web/qrcode/abc/scan"
                                               << QByteArray(R"({"identity":12})") << 400 << "BadRequest";
}

void TestZebDocsService::refusesBadRequests() {
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    const ServiceReply r = m_service.call(verb, path, body, {{"X-Zeb-Session", m_session.toLatin1()}});
    QCOMPARE(r.status, status);
    QVERIFY(r.isEnvelope);
    QCOMPARE(r.errCode, code);
    // The service is still answering afterwards.
    QCOMPARE(m_service.get("/robots.txt").status, 200);
}

void TestZebDocsService::answersTheMethodsOfEachRoute_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("allow"); // the Allow header of a 405
    // HEAD is answered as GET, without the body, wherever GET is.
    QTest::newRow("HEAD of an account GET")
        << QByteArray("HEAD") << "/api/v1/pay/plans" << 200 << QByteArray();
    QTest::newRow("HEAD of a drive GET") << QByteArray("HEAD") << "/api/v1/groups" << 200 << QByteArray();
    QTest::newRow("HEAD of the session") << QByteArray("HEAD") << "/api/v1/session" << 200 << QByteArray();
    QTest::newRow("HEAD of the second check")
        << QByteArray("HEAD") << "/api/v1/web/second-check" << 400 << QByteArray();
    QTest::newRow("HEAD of a page") << QByteArray("HEAD") << "/robots.txt" << 200 << QByteArray();
    QTest::newRow("POST to an account GET")
        << QByteArray("POST") << "/api/v1/user/info" << 405 << QByteArray("GET, HEAD");
    QTest::newRow("DELETE of an account POST")
        << QByteArray("DELETE") << "/api/v1/session/ssid" << 405 << QByteArray("POST");
    QTest::newRow("GET of a QR scan")
        << QByteArray("GET") << "/api/v1/web/qrcode/abc/scan" << 405 << QByteArray("POST");
    QTest::newRow("PUT of the session")
        << QByteArray("PUT") << "/api/v1/session" << 405 << QByteArray("GET, HEAD, DELETE");
    QTest::newRow("PUT of the second check")
        << QByteArray("PUT") << "/api/v1/web/second-check" << 405 << QByteArray("GET, HEAD, POST");
    QTest::newRow("DELETE of the groups")
        << QByteArray("DELETE") << "/api/v1/groups" << 405 << QByteArray("GET, HEAD");
    QTest::newRow("PUT of a file") << QByteArray("PUT") << "/api/v1/files/1" << 405
                                   << QByteArray("GET, HEAD");
    QTest::newRow("GET of the folders")
        << QByteArray("GET") << "/api/v1/folders" << 405 << QByteArray("POST");
    QTest::newRow("POST to an upload")
        << QByteArray("POST") << "/api/v1/uploads/uabc" << 405 << QByteArray("GET, HEAD, PUT, DELETE");
    QTest::newRow("POST to a page") << QByteArray("POST") << "/robots.txt" << 405 << QByteArray("GET, HEAD");
}

void TestZebDocsService::answersTheMethodsOfEachRoute() {
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, allow);
    const QList<QPair<QByteArray, QByteArray>> session = {{"X-Zeb-Session", m_session.toLatin1()}};
    const ServiceReply r = m_service.call(verb, path, QByteArray(), session);
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("Allow"), allow);
    if (status == 405)
        QCOMPARE(r.errCode, QStringLiteral("MethodNotAllowed"));
    if (verb == "HEAD") {
        QVERIFY(r.body.isEmpty());
        const ServiceReply get = m_service.call("GET", path, QByteArray(), session);
        QCOMPARE(get.status, status);
        QCOMPARE(r.header("Content-Type"), get.header("Content-Type"));
    }
}

void TestZebDocsService::refusesMalformedHttp() {
    // More of these, each with its expected answer, in tst_servicefaults.
    const QList<QByteArray> requests = {
        "GET nopath HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
        "POST /api/v1/auth/verify HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "GET / HTTP/1.1\r\nX-Big: " + QByteArray(40000, 'x') + "\r\n\r\n",
        "GET /static/zeb.js%00.png HTTP/1.1\r\n\r\n",
        "GET /%0d%0aSet-Cookie:x=y HTTP/1.1\r\n\r\n",
    };
    for (const QByteArray& raw : requests) {
        const QByteArray answer = m_service.rawRequest(raw);
        QVERIFY2(answer.startsWith("HTTP/1.1 4"), answer.left(60));
    }
    QCOMPARE(m_service.get("/robots.txt").status, 200);
}

void TestZebDocsService::answersHeadAndPipelinedRequests() {
    // HEAD of a JSON answer carries no body, so the next request on the connection is read correctly.
    const QByteArray answer = m_service.rawRequest(
        "HEAD /api/v1/user/info HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zeb-Session: " + m_session.toLatin1() +
        "\r\n\r\nGET /robots.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const int second = answer.indexOf("HTTP/1.1", 1);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && second > 0, answer.left(200));
    QVERIFY(answer.left(second).endsWith("\r\n\r\n"));
    QVERIFY(answer.mid(second).startsWith("HTTP/1.1 200 "));
    QVERIFY(answer.endsWith("User-agent: *\nDisallow: /api/\n"));
}

void TestZebDocsService::logsNoSecrets() {
    const QString log = m_service.log();
    QVERIFY(log.contains("POST /api/v1/session/ssid 200"));
    QVERIFY(m_secrets.size() > 5);
    for (const QString& secret : std::as_const(m_secrets)) {
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!log.contains(secret), "a secret reached the log");
    }
    QVERIFY(!log.contains("zeb-pass"));
    QVERIFY(!log.contains("ticket="));
}

void TestZebDocsService::stopsCleanlyWithOpenConnections() {
    ServiceProcess service;
    QVERIFY(service.start({"--seed"}));
    const QString sid = service.signInWithIdentity(2, "wx-li");
    QString bigId;
    for (const QJsonValue& v :
         service.get("/api/v1/files?groupid=2&parentid=0", sid).data.value("items").toArray()) {
        if (v.toObject().value("fname").toString() == "安装镜像.iso")
            bigId = v.toObject().value("id").toString();
    }
    QVERIFY(!bigId.isEmpty());
    // A download that is never read, an idle keep-alive connection and a half-sent request stay open.
    QTcpSocket stalled, idle, half;
    for (QTcpSocket* s : {&stalled, &idle, &half}) {
        s->connectToHost(QHostAddress::LocalHost, quint16(QUrl(service.origin()).port()));
        QVERIFY(s->waitForConnected(10000));
    }
    stalled.write("GET /api/v1/files/" + bigId.toLatin1() +
                  "/content HTTP/1.1\r\nX-Zeb-Session: " + sid.toLatin1() + "\r\n\r\n");
    QVERIFY(stalled.waitForReadyRead(10000));
    idle.write("GET /robots.txt HTTP/1.1\r\n\r\n");
    QVERIFY(idle.waitForReadyRead(10000));
    half.write("POST /api/v1/auth/verify HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"ssid\":");
    half.flush();
    QCOMPARE(service.stop(), 0);
    QVERIFY(service.log().trimmed().endsWith("stopped"));
}

QTEST_GUILESS_MAIN(TestZebDocsService)
#include "tst_zebdocsservice.moc"
