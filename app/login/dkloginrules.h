#pragma once

#include <QRect>
#include <QString>

/**
 * The login window's rules apart from its widgets: the window's first place on a screen,
 * the login-page address of each type, the readable text of a failure and the names a
 * type goes by in usage events and log lines.
 */
namespace DkLoginRules {

/** The window's first geometry on screen: at most 85% of the screen and at most
 *  maxWidth x maxHeight (already scaled), centred. */
QRect loginWindowGeometry(const QRect& screen, int maxWidth, int maxHeight);

/** The login page of types 2 and 3, built on the account origin; empty for other types
 *  (their addresses come from the service) or without an origin. */
QString loginPageUrl(int loginType, const QString& accountOrigin, const QString& weChatAppId);

/** The message for a failure code; empty for an empty or unknown code. */
QString errorMessage(const QString& errCode);

/** What the error panel shows: the code's message, else errMsg, else the network fallback. */
QString failureText(const QString& errCode, const QString& errMsg);

/** The network fallback: "网络连接暂不可用，请稍后重试". */
QString networkFallbackText();

/** The label of a type in the login-show event: DingTalk shares WeChat's. */
QString showEventLabel(int loginType);

/** The label of a type in the login result events; empty for DingTalk, which reports nothing. */
QString resultEventLabel(int loginType);

/** The start of the log line of a failed login; empty for DingTalk. */
QString failureLogPrefix(int loginType);

} // namespace DkLoginRules
