#include "dknetworkproxy.h"

#include "dklog.h"
#include "dksettings.h"

#include <QAuthenticator>
#include <QHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QSet>
#include <atomic>
#include <memory>

namespace {

struct Server {
    QNetworkProxy::ProxyType type = QNetworkProxy::NoProxy;
    QString host;
    quint16 port = 0;
};

/** One entry of an exclusion list. */
struct Direct {
    bool all = false;
    QString host;                     // with its subdomains
    QPair<QHostAddress, int> network; // an address is a network of all its bits
};

struct Choice {
    bool desktop = false; // the desktop's setting, as Qt reads it
    Server http;
    Server https;
    QList<Direct> direct;
};

Server parseServer(const QString& text) {
    QString value = text.trimmed();
    if (!value.contains(QLatin1String("://")))
        value.prepend(QLatin1String("http://"));
    const QUrl url(value, QUrl::StrictMode);
    Server server;
    if (!url.isValid() || url.host().isEmpty() || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return server;
    if (url.scheme() == QLatin1String("http"))
        server.type = QNetworkProxy::HttpProxy;
    else if (url.scheme() == QLatin1String("socks5") || url.scheme() == QLatin1String("socks5h"))
        server.type = QNetworkProxy::Socks5Proxy;
    else
        return server;
    server.host = url.host();
    server.port = quint16(url.port(server.type == QNetworkProxy::HttpProxy ? 80 : 1080));
    return server;
}

QList<Direct> parseDirect(const QString& list) {
    QList<Direct> entries;
    for (QString entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.isEmpty())
            continue;
        Direct direct;
        const QPair<QHostAddress, int> network = QHostAddress::parseSubnet(entry);
        if (entry == QLatin1String("*")) {
            direct.all = true;
        } else if (!network.first.isNull()) {
            direct.network = network;
        } else {
            // "host:port" entries name the host; a leading dot changes nothing.
            QString host = entry.section(QLatin1Char(':'), 0, 0).toLower();
            while (host.startsWith(QLatin1Char('.')))
                host.remove(0, 1);
            if (host.isEmpty())
                continue;
            direct.host = host;
        }
        entries.append(direct);
    }
    return entries;
}

// http_proxy only in lower case: HTTP_PROXY can come from a request's header in CGI programs.
QString environment(const char* lower, const char* upper) {
    QString value = qEnvironmentVariable(lower).trimmed();
    if (value.isEmpty() && upper)
        value = qEnvironmentVariable(upper).trimmed();
    return value;
}

Choice load() {
    Choice choice;
    const QString setting = DkAllCommon::proxySetting();
    if (setting == QLatin1String("none"))
        return choice;
    if (setting != QLatin1String("system")) {
        choice.http = choice.https = parseServer(setting);
        choice.direct = parseDirect(DkAllCommon::noProxySetting());
        return choice;
    }
    const QString all = environment("all_proxy", "ALL_PROXY");
    const QString http = environment("http_proxy", nullptr);
    const QString https = environment("https_proxy", "HTTPS_PROXY");
    if (all.isEmpty() && http.isEmpty() && https.isEmpty()) {
        choice.desktop = true;
        return choice;
    }
    choice.http = parseServer(http.isEmpty() ? all : http);
    choice.https = parseServer(https.isEmpty() ? all : https);
    choice.direct = parseDirect(environment("no_proxy", "NO_PROXY"));
    return choice;
}

const Choice& choice() {
    static const Choice c = load();
    return c;
}

bool goesDirect(const QString& host) {
    const QHostAddress address(host);
    for (const Direct& direct : choice().direct) {
        if (direct.all)
            return true;
        if (!direct.host.isEmpty() && (host.compare(direct.host, Qt::CaseInsensitive) == 0 ||
                                       host.endsWith(QLatin1Char('.') + direct.host, Qt::CaseInsensitive)))
            return true;
        if (!direct.network.first.isNull() && !address.isNull() && address.isInSubnet(direct.network))
            return true;
    }
    return false;
}

QString hostPort(const Server& server) {
    const QString host = server.host.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + server.host + QLatin1Char(']')
                             : server.host;
    return host + QLatin1Char(':') + QString::number(server.port);
}

QString engineServer(const Server& server) {
    return (server.type == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5://")
                                                      : QStringLiteral("http://")) +
           hostPort(server);
}

std::atomic<IDkProxyAuthenticator*> s_authenticator{nullptr};

/** What one network stack was last given for each proxy, by "host:port". */
using Given = QHash<QString, DkProxyLogin>;

bool answerChallenge(const QString& proxy, Given& given, DkProxyLogin& login) {
    IDkProxyAuthenticator* authenticator = s_authenticator.load();
    if (!authenticator) {
        DkAllCommon::writeLog(
            QStringLiteral("network: proxy %1 asks for credentials, none to give").arg(proxy));
        return false;
    }
    if (!authenticator->loginFor(proxy, given.value(proxy), login)) {
        given.remove(proxy);
        return false;
    }
    given.insert(proxy, login);
    return true;
}

/** The engine keeps one cache of credentials for all its pages, so one record serves them all. */
struct EngineRecord {
    Given given;
    QSet<QString> declined; // by the user, since the last navigation
};

EngineRecord& engineRecord() {
    static EngineRecord record;
    return record;
}

class Factory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return {DkNetworkProxy::proxyFor(query.url())};
    }
};

} // namespace

QNetworkProxy DkNetworkProxy::proxyFor(const QUrl& url) {
    const Choice& c = choice();
    if (c.desktop) {
        const QList<QNetworkProxy> proxies =
            QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
        return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::DefaultProxy
                   ? QNetworkProxy(QNetworkProxy::NoProxy)
                   : proxies.first();
    }
    const Server& server = url.scheme() == QLatin1String("https") ? c.https : c.http;
    if (server.type == QNetworkProxy::NoProxy || goesDirect(url.host()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(server.type, server.host, server.port);
}

void DkNetworkProxy::install(QNetworkAccessManager* manager) {
    manager->setProxyFactory(new Factory);
    // Emitted on the manager's thread, which waits for the answer; the manager keeps what it
    // got and asks again only when the proxy refused it.
    auto given = std::make_shared<Given>();
    QObject::connect(
        manager, &QNetworkAccessManager::proxyAuthenticationRequired, manager,
        [given](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
            DkProxyLogin login;
            if (answerChallenge(hostPort({proxy.type(), proxy.hostName(), proxy.port()}), *given, login)) {
                authenticator->setUser(login.user);
                authenticator->setPassword(login.password);
            }
        });
}

void DkNetworkProxy::setAuthenticator(IDkProxyAuthenticator* authenticator) {
    s_authenticator.store(authenticator);
}

bool DkNetworkProxy::engineLogin(const QUrl& url, const QString& proxyHost, DkProxyLogin& login) {
    QString bare = proxyHost;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    const QNetworkProxy chosen = proxyFor(url);
    // Another proxy than this process chose for url is the desktop's, read by the engine itself.
    const QString proxy =
        chosen.type() != QNetworkProxy::NoProxy && chosen.hostName().compare(bare, Qt::CaseInsensitive) == 0
            ? hostPort({chosen.type(), chosen.hostName(), chosen.port()})
            : proxyHost;
    EngineRecord& engine = engineRecord();
    if (engine.declined.contains(proxy))
        return false;
    if (answerChallenge(proxy, engine.given, login))
        return true;
    engine.declined.insert(proxy);
    return false;
}

void DkNetworkProxy::engineNavigates() {
    engineRecord().declined.clear();
}

QStringList DkNetworkProxy::engineSwitches() {
    const Choice& c = choice();
    if (c.desktop)
        return {};
    const bool http = c.http.type != QNetworkProxy::NoProxy;
    const bool https = c.https.type != QNetworkProxy::NoProxy;
    if (!http && !https)
        return {QStringLiteral("--no-proxy-server")};
    QString servers;
    if (http && https && c.http.type == c.https.type && c.http.host == c.https.host &&
        c.http.port == c.https.port) {
        servers = engineServer(c.http);
    } else {
        QStringList perScheme;
        if (http)
            perScheme << QStringLiteral("http=") + engineServer(c.http);
        if (https)
            perScheme << QStringLiteral("https=") + engineServer(c.https);
        servers = perScheme.join(QLatin1Char(';'));
    }
    // The engine would send loopback direct on its own; here only the list decides. Its later
    // rules win over earlier ones, so the list's own entries come after this one.
    QStringList bypass{QStringLiteral("<-loopback>")};
    for (const Direct& direct : c.direct) {
        if (direct.all)
            bypass << QStringLiteral("*");
        else if (!direct.host.isEmpty())
            bypass << direct.host << QStringLiteral("*.") + direct.host;
        else
            bypass << direct.network.first.toString() + QLatin1Char('/') +
                          QString::number(direct.network.second);
    }
    return {QStringLiteral("--proxy-server=") + servers,
            QStringLiteral("--proxy-bypass-list=") + bypass.join(QLatin1Char(';'))};
}

QString DkNetworkProxy::nameFor(const QUrl& url) {
    const QNetworkProxy proxy = proxyFor(url);
    if (proxy.type() == QNetworkProxy::NoProxy)
        return QString();
    return hostPort({proxy.type(), proxy.hostName(), proxy.port()});
}

QString DkNetworkProxy::problemWith(const QString& proxySetting) {
    if (proxySetting.isEmpty() || proxySetting == QLatin1String("system") ||
        proxySetting == QLatin1String("none") ||
        (proxySetting.contains(QLatin1String("://")) &&
         parseServer(proxySetting).type != QNetworkProxy::NoProxy))
        return QString();
    return QStringLiteral("[network] 中 proxy 应为 system、none、http://主机:端口 或 socks5://主机:端口：%1")
        .arg(proxySetting);
}
