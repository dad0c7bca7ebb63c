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
 *   [network]  caFile=  allowPlainHttp=  proxy=  noProxy=
 *
 * Origins are "scheme://host[:port]" with scheme http or https; plain http to a host that is
 * not on loopback only with allowPlainHttp=true. caFile names a PEM file of certificate
 * authorities trusted beside the system's. proxy= and noProxy= are DkNetworkProxy's. A file in use must be an
 * INI file with a [service] section whose values are valid; otherwise, or when the file
 * that ZEBDOCS_CONFIG names does not exist, settingsProblem() says why and the build
 * defaults stand in (the client does not start with them). Without ZEBDOCS_CONFIG and
 * without a file beside the executable the build defaults are the settings. Read once
 * per process, on first use.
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

/** The PEM file of extra certificate authorities ([network] caFile), absolute; empty: none. */
QString caFile();

/** Whether plain http to a service host off loopback was chosen ([network] allowPlainHttp). */
bool allowPlainHttp();

/** [network] proxy=: "system" (the default), "none" or a proxy's URL (see DkNetworkProxy). */
QString proxySetting();

/** [network] noProxy=: what goes direct past a manual proxy, comma-separated. */
QString noProxySetting();

/** True for "localhost" and loopback addresses (127.0.0.0/8, ::1). */
bool isLoopbackHost(const QString& host);

/** The host name of the account service (navigation checks look for it in URLs). */
QString accountHost();

/** "scheme://host[:port]" of url, without path, query, fragment or user information. */
QString originOf(const QUrl& url);

/** The origins whose pages may call the native bridge: drive, account and payment. */
QStringList trustedOrigins();

/** True when url's scheme, host and port equal one of trustedOrigins(). */
bool isTrustedOrigin(const QString& url);

/** The settings file in use (or meant, when it cannot be used); empty when there is none. */
QString settingsFilePath();

/** Why the settings file cannot be used, in words for the user; empty when it can or when there is none. */
QString settingsProblem();

} // namespace DkAllCommon
