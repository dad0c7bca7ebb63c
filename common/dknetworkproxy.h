#pragma once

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
 */
class DkNetworkProxy final {
public:
    /** The proxy a request of url goes through (NoProxy: direct). */
    static QNetworkProxy proxyFor(const QUrl& url);
    /** Has manager ask proxyFor for each of its requests. */
    static void install(QNetworkAccessManager* manager);
    /** The engine's switches that give it the same choice (none: the desktop's, read by the engine). */
    static QStringList engineSwitches();
    /** "host:port" of the proxy that url goes through; empty when direct. */
    static QString nameFor(const QUrl& url);

    /** Why a [network] proxy= value cannot be used, or empty when it can. */
    static QString problemWith(const QString& proxySetting);
};
