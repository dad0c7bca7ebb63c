#pragma once

#include "idkproxyauthenticator.h"

#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

/**
 * The one place that decides which proxy a URL goes through, for the browser engine and for
 * DkCore alike. The settings' [network] proxy= chooses:
 *
 *   system (default)             http_proxy / https_proxy / all_proxy and no_proxy of the
 *                                environment; without them, the desktop's setting as Qt reads it
 *   none                         no proxy
 *   http://HOST:PORT             a manual HTTP proxy
 *   socks5://HOST:PORT           a manual SOCKS5 proxy
 *
 * with [network] noProxy= (a manual proxy) or no_proxy (the environment) listing what goes
 * direct: host names (each with its subdomains; a leading "." means the same), IP addresses,
 * networks as ADDRESS/BITS, or "*" for everything. Loopback goes through the proxy too unless
 * it is listed, in both stacks. DkCore's network access managers take proxyFactory(); the
 * engine takes engineSwitches() at its start.
 *
 * A proxy that asks for credentials is answered by the process's one authenticator (each
 * library that keeps a copy of this class is handed it): the managers through install(), the
 * engine through engineLogin(). Each stack remembers what it was given, so that a proxy that
 * asks it again is known to have refused those.
 */
class DkNetworkProxy final {
public:
    /** The proxy a request of url goes through (NoProxy: direct). */
    static QNetworkProxy proxyFor(const QUrl& url);
    /** Has manager ask proxyFor for each of its requests and the authenticator for a proxy's credentials. */
    static void install(QNetworkAccessManager* manager);
    /** Who answers the proxies' requests for credentials; null (the default): nobody, they are refused. */
    static void setAuthenticator(IDkProxyAuthenticator* authenticator);
    /**
     * The engine's request for the credentials of the proxy proxyHost for a request of url:
     * false when there are none to give. GUI thread.
     */
    static bool engineLogin(const QUrl& url, const QString& proxyHost, DkProxyLogin& login);
    /**
     * A page navigates: the engine's proxies whose credentials the user declined ask again.
     * Until then they are refused without asking, so that what the failed page still loads
     * brings no new question.
     */
    static void engineNavigates();
    /** The engine's switches that give it the same choice (none: the desktop's, read by the engine). */
    static QStringList engineSwitches();
    /** "host:port" of the proxy that url goes through; empty when direct. */
    static QString nameFor(const QUrl& url);

    /** Why a [network] proxy= value cannot be used, or empty when it can. */
    static QString problemWith(const QString& proxySetting);
};
