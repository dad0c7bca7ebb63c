#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

/**
 * The service's addresses and the client's keys. Defaults are build settings; an INI
 * file named by the environment variable ZEBDOCS_CONFIG, or "zebdocs.ini" beside the
 * executable, may override them:
 *
 *   [service]  drive=  account=  payment=  webHome=  cookieUrl=  probeUrl=
 *   [keys]     wechatAppId=  statisticsAppKey=
 *
 * Origins are "scheme://host[:port]" with scheme http or https; a value that is not a
 * valid origin is logged and the default kept. Read once per process, on first use.
 */
namespace DkAllCommon {

QString driveOrigin();
QString accountOrigin();
QString paymentOrigin();
QString webHomeOrigin();
QString serviceCookieUrl();
QString probeUrl();
QString weChatAppId();
QString statisticsAppKey();

/** The host name of the account service (navigation checks look for it in URLs). */
QString accountHost();

/** A valid http or https URL with a host: what may be handed to the system browser. */
bool isHttpUrl(const QUrl& url);

/** "scheme://host[:port]" of url, without path, query, fragment or user information. */
QString originOf(const QUrl& url);

/** The origins whose pages may call the native bridge: drive, account and payment. */
QStringList trustedOrigins();

/** True when url's scheme, host and port equal one of trustedOrigins(). */
bool isTrustedOrigin(const QString& url);

/** The file that was read, or empty when the build defaults are in force. */
QString settingsFilePath();

} // namespace DkAllCommon
