#include "dkloginrules.h"
#include "dklogintype.h"

#include <QUrlQuery>
#include <QtTest>

class TestDkLoginRules : public QObject {
    Q_OBJECT

private slots:
    void failureText_data();
    void failureText();
    void windowGeometry_data();
    void windowGeometry();
    void loginPageUrl_data();
    void loginPageUrl();
    void eventLabels_data();
    void eventLabels();
};

void TestDkLoginRules::failureText_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    const QString fallback = QStringLiteral("网络连接暂不可用，请稍后重试");
    const struct {
        const char* code;
        const char* text;
    } table[] = {
        {"wrongPassword", "账号或密码错误"},
        {"InvalidAccount", "账号或密码错误"},
        {"InvalidCaptcha", "验证码错误"},
        {"InvalidCallback", "无效的回调地址"},
        {"UserNotExists", "账号或密码错误"},
        {"UserIsBanned", "账号涉嫌违规已被封号"},
        {"InvalidRole", "无效的权限参数"},
        {"UserNotActive", "账号未激活"},
        {"UserSuspend", "账号已被冻结，解封请联系客服"},
        {"UserIsLimited", "账号功能受限"},
        {"UserIsDeleted", "账号已经被删除"},
        {"permissionDenied", "请使用企业管理员账号登录"},
        {"apiRateLimitExceede", "您的操作频率过快，请稍后重试"},
        {"CorpUserDenied", "该功能暂未向企业用户开放"},
        {"SecondVerifyFail", "验证失败"},
        {"unKnownError", "网络连接异常，请稍后重试"},
    };
    // The table's message wins over the service's own text.
    for (const auto& row : table)
        QTest::newRow(row.code) << row.code << "service text" << QString::fromUtf8(row.text);
    QTest::newRow("unknown code, empty message") << "InvalidSsid"
                                                 << "" << fallback;
    QTest::newRow("unknown code, service message")
        << "InvalidSsid"
        << "登录凭据无效或已过期" << QStringLiteral("登录凭据无效或已过期");
    QTest::newRow("empty code, empty message") << ""
                                               << "" << fallback;
    QTest::newRow("code compared exactly") << "wrongpassword"
                                           << "" << fallback;
    for (const char* own :
         {"AuthUrlEmpty", "AuthUsersEmpty", "TwiceVerifyEmpty", "LoginFail", "NetworkError"})
        QTest::newRow(own) << own << "" << fallback;
}

void TestDkLoginRules::failureText() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(DkLoginRules::failureText(code, message), shown);
}

void TestDkLoginRules::windowGeometry_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("1366x768, 0.85 of the height truncated")
        << QRect(0, 0, 1366, 768) << QSize(1019, 791) << QRect(173, 58, 1019, 652);
    QTest::newRow("1920x1080 at the maximum")
        << QRect(0, 0, 1920, 1080) << QSize(1019, 791) << QRect(450, 144, 1019, 791);
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 720) << QSize(1019, 791)
                                   << QRect(1920 + 130, 54, 1019, 612);
    QTest::newRow("screen above the first")
        << QRect(0, -900, 1440, 900) << QSize(1019, 791) << QRect(210, -900 + 67, 1019, 765);
    QTest::newRow("scale 1.5") << QRect(0, 0, 2560, 1440) << QSize(1528, 1186) << QRect(516, 127, 1528, 1186);
    QTest::newRow("small screen") << QRect(0, 0, 800, 600) << QSize(1019, 791) << QRect(60, 45, 680, 510);
    QTest::newRow("empty screen") << QRect() << QSize(1019, 791) << QRect(0, 0, 0, 0);
}

void TestDkLoginRules::windowGeometry() {
    QFETCH(QRect, screen);
    QFETCH(QSize, maximum);
    QFETCH(QRect, expected);
    QCOMPARE(DkLoginRules::loginWindowGeometry(screen, maximum.width(), maximum.height()), expected);
}

void TestDkLoginRules::loginPageUrl_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("wechat")
        << int(LoginWeChat) << "https://account.example.com"
        << "wx01"
        << "https://account.example.com/v1/qrcodelogin?accessid=wx01&qrcodetype=miniprogram";
    QTest::newRow("wechat, origin with port and http") << int(LoginWeChat) << "http://127.0.0.1:8123"
                                                       << "wxzebdocs0000001"
                                                       << "http://127.0.0.1:8123/v1/qrcodelogin?accessid="
                                                          "wxzebdocs0000001&qrcodetype=miniprogram";
    QTest::newRow("app id is one query value")
        << int(LoginWeChat) << "https://a.example.com"
        << "x&qrcodetype=other#y"
        << "https://a.example.com/v1/qrcodelogin?accessid=x%26qrcodetype%"
           "3Dother%23y&qrcodetype=miniprogram";
    QTest::newRow("phone or e-mail") << int(LoginZeb) << "http://127.0.0.1:8123"
                                     << "wx01"
                                     << "http://127.0.0.1:8123/v1/accountlogin?hide=back";
    QTest::newRow("qq comes from the service") << int(LoginQQ) << "https://a.example.com"
                                               << "wx01"
                                               << "";
    QTest::newRow("dingtalk comes from the service") << int(LoginDing) << "https://a.example.com"
                                                     << "wx01"
                                                     << "";
    QTest::newRow("no origin") << int(LoginZeb) << ""
                               << "wx01"
                               << "";
}

void TestDkLoginRules::loginPageUrl() {
    QFETCH(int, type);
    QFETCH(QString, origin);
    QFETCH(QString, appId);
    QFETCH(QString, expected);
    const QString url = DkLoginRules::loginPageUrl(type, origin, appId);
    QCOMPARE(url, expected);
    if (type == LoginWeChat)
        QCOMPARE(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("accessid"), QUrl::FullyDecoded), appId);
}

void TestDkLoginRules::eventLabels_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("show");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("logPrefix");
    QTest::newRow("qq") << int(LoginQQ) << "qq"
                        << "qq"
                        << "qq login failed : ";
    QTest::newRow("wechat") << int(LoginWeChat) << "wechat"
                            << "wechat"
                            << "wechat login failed : ";
    QTest::newRow("phone") << int(LoginZeb) << "phone(email)"
                           << "phone(email)"
                           << "email login failed : ";
    QTest::newRow("dingtalk shows as wechat, reports nothing") << int(LoginDing) << "wechat"
                                                               << ""
                                                               << "";
}

void TestDkLoginRules::eventLabels() {
    QFETCH(int, type);
    QFETCH(QString, show);
    QFETCH(QString, result);
    QFETCH(QString, logPrefix);
    QCOMPARE(DkLoginRules::showEventLabel(type), show);
    QCOMPARE(DkLoginRules::resultEventLabel(type), result);
    QCOMPARE(DkLoginRules::failureLogPrefix(type), logPrefix);
}

QTEST_GUILESS_MAIN(TestDkLoginRules)
#include "tst_dkloginrules.moc"
