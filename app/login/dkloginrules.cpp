#include "dkloginrules.h"

#include "dklogintype.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

namespace DkLoginRules {

QRect loginWindowGeometry(const QRect& screen, int maxWidth, int maxHeight) {
    const int w = screen.width();
    const int h = screen.height();
    const int width = static_cast<int>(qMin(w * 0.85, static_cast<double>(maxWidth)));
    const int height = static_cast<int>(qMin(h * 0.85, static_cast<double>(maxHeight)));
    const int x = screen.left() + (w - width) / 2;
    const int y = screen.top() + (h - height) / 2;
    return QRect(x, y, width, height);
}

QString loginPageUrl(int loginType, const QString& accountOrigin, const QString& weChatAppId) {
    if (accountOrigin.isEmpty())
        return QString();
    QUrl url(accountOrigin);
    QUrlQuery query;
    switch (loginType) {
    case LoginWeChat:
        url.setPath(QStringLiteral("/v1/qrcodelogin"));
        query.addQueryItem(QStringLiteral("accessid"), weChatAppId);
        query.addQueryItem(QStringLiteral("qrcodetype"), QStringLiteral("miniprogram"));
        break;
    case LoginZeb:
        url.setPath(QStringLiteral("/v1/accountlogin"));
        query.addQueryItem(QStringLiteral("hide"), QStringLiteral("back"));
        break;
    default:
        return QString();
    }
    url.setQuery(query);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
}

QString errorMessage(const QString& errCode) {
    if (errCode.isEmpty())
        return QString();
    static const struct {
        const char* code;
        const char* message;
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
    for (const auto& row : table) {
        if (errCode == QLatin1String(row.code))
            return QString::fromUtf8(row.message);
    }
    return QString();
}

QString networkFallbackText() {
    return QCoreApplication::translate("DkLoginBaseView", "网络连接暂不可用，请稍后重试");
}

QString failureText(const QString& errCode, const QString& errMsg) {
    QString text = errorMessage(errCode);
    if (text.isEmpty())
        text = errMsg;
    if (text.isEmpty())
        text = networkFallbackText();
    return text;
}

QString showEventLabel(int loginType) {
    switch (loginType) {
    case LoginQQ:
        return QStringLiteral("qq");
    case LoginZeb:
        return QStringLiteral("phone(email)");
    case LoginWeChat:
    case LoginDing:
        return QStringLiteral("wechat");
    default:
        return QString();
    }
}

QString resultEventLabel(int loginType) {
    return loginType == LoginDing ? QString() : showEventLabel(loginType);
}

QString failureLogPrefix(int loginType) {
    switch (loginType) {
    case LoginQQ:
        return QStringLiteral("qq login failed : ");
    case LoginWeChat:
        return QStringLiteral("wechat login failed : ");
    case LoginZeb:
        return QStringLiteral("email login failed : ");
    default:
        return QString();
    }
}

} // namespace DkLoginRules
