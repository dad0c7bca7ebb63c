#include "cefcookiemanagerimpl.h"

#include "cefqtstring.h"
#include "ceftaskthreads.h"

#include <QDateTime>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>

using cefqt::qstr;

namespace {

// A set cookie that the engine has not reported added by then counts as refused.
constexpr int kSetConfirmTimeoutMs = 5000;

} // namespace

CefCookieManagerImpl::CefCookieManagerImpl(QWebEngineCookieStore* store, std::function<void()> needsReports)
    : m_store(store)
    , m_needsReports(std::move(needsReports)) {
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, &m_connections,
                     [this](const QNetworkCookie& c) { onCookieAdded(c); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, &m_connections,
                     [this](const QNetworkCookie& c) { onCookieRemoved(c); });
    store->loadAllCookies();
}

CefCookieManagerImpl::~CefCookieManagerImpl() = default;

bool CefCookieManagerImpl::toNetworkCookie(const QString& urlText, const CefCookie& cookie,
                                           QNetworkCookie& out, QUrl& origin) {
    // A URL whose host starts with a dot ("https://.example.com/") names a domain: with
    // no domain given, the cookie is for that domain and its sub-domains.
    QString text = urlText;
    QString dottedDomain;
    const int hostStart = text.indexOf(QLatin1String("://"));
    if (hostStart > 0 && text.mid(hostStart + 3, 1) == QLatin1String(".")) {
        text.remove(hostStart + 3, 1);
        const QUrl bare(text);
        dottedDomain = QLatin1Char('.') + bare.host();
    }
    const QUrl url(text);
    const QString name = qstr(cookie.name);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    if (name.isEmpty() || name.contains(QLatin1Char(';')) || name.contains(QLatin1Char('=')))
        return false;
    const QString value = qstr(cookie.value);
    if (value.contains(QLatin1Char(';')))
        return false;
    out = QNetworkCookie(name.toUtf8(), value.toUtf8());
    QString domain = qstr(cookie.domain);
    if (domain.isEmpty())
        domain = dottedDomain;
    if (!domain.isEmpty()) {
        // The cookie's domain must cover the URL's host, as a browser demands.
        const QString bare = domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
        const QString host = url.host();
        if (host != bare && !host.endsWith(QLatin1Char('.') + bare))
            return false;
        out.setDomain(domain);
    }
    const QString path = qstr(cookie.path);
    out.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    out.setSecure(cookie.secure != 0);
    out.setHttpOnly(cookie.httponly != 0);
    if (cookie.has_expires && !cookie.expires.IsNull())
        out.setExpirationDate(QDateTime::fromSecsSinceEpoch(cookie.expires.GetTimeT(), Qt::UTC));
    origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    return true;
}

CefCookie CefCookieManagerImpl::fromNetworkCookie(const QNetworkCookie& c) {
    CefCookie cookie;
    cookie.name.str = QString::fromUtf8(c.name()).toStdU16String();
    cookie.value.str = QString::fromUtf8(c.value()).toStdU16String();
    cookie.domain.str = c.domain().toStdU16String();
    cookie.path.str = c.path().toStdU16String();
    cookie.secure = c.isSecure() ? 1 : 0;
    cookie.httponly = c.isHttpOnly() ? 1 : 0;
    if (!c.isSessionCookie()) {
        cookie.has_expires = 1;
        cookie.expires.SetTimeT(c.expirationDate().toSecsSinceEpoch());
    }
    return cookie;
}

bool CefCookieManagerImpl::appliesTo(const QNetworkCookie& c, const QUrl& url) {
    const QString host = url.host();
    QString domain = c.domain();
    const bool hostOnly = !domain.startsWith(QLatin1Char('.'));
    if (domain.startsWith(QLatin1Char('.')))
        domain = domain.mid(1);
    const bool domainOk =
        hostOnly ? host == domain : (host == domain || host.endsWith(QLatin1Char('.') + domain));
    if (!domainOk)
        return false;
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    const QString cookiePath = c.path().isEmpty() ? QStringLiteral("/") : c.path();
    const bool pathOk = path == cookiePath ||
                        (path.startsWith(cookiePath) && (cookiePath.endsWith(QLatin1Char('/')) ||
                                                         path.at(cookiePath.size()) == QLatin1Char('/')));
    return pathOk && (!c.isSecure() || url.scheme() == QLatin1String("https"));
}

bool CefCookieManagerImpl::SetCookie(const CefString& url, const CefCookie& cookie,
                                     CefRefPtr<CefSetCookieCallback> callback) {
    QNetworkCookie networkCookie;
    QUrl target;
    if (!toNetworkCookie(qstr(url), cookie, networkCookie, target))
        return false;
    CefRefPtr<CefCookieManagerImpl> self(this);
    CefTaskThreads::runOnUi([self, target, networkCookie, callback]() {
        if (!self->m_store) {
            if (callback)
                callback->OnComplete(false);
            return;
        }
        if (callback) {
            if (self->m_needsReports)
                self->m_needsReports();
            self->m_pendingSets.append({networkCookie, callback});
            QTimer::singleShot(kSetConfirmTimeoutMs, &self->m_connections, [self, networkCookie]() {
                for (int i = 0; i < self->m_pendingSets.size(); ++i) {
                    if (self->m_pendingSets[i].cookie.hasSameIdentifier(networkCookie)) {
                        CefRefPtr<CefSetCookieCallback> cb = self->m_pendingSets.takeAt(i).callback;
                        cb->OnComplete(false);
                        return;
                    }
                }
            });
        }
        // A host-only cookie takes its host from the origin.
        self->m_store->setCookie(networkCookie, target);
    });
    return true;
}

bool CefCookieManagerImpl::DeleteCookies(const CefString& url, const CefString& cookie_name,
                                         CefRefPtr<CefDeleteCookiesCallback> callback) {
    const QUrl target(qstr(url));
    const QString name = qstr(cookie_name);
    if (!url.empty() && !target.isValid())
        return false;
    CefRefPtr<CefCookieManagerImpl> self(this);
    CefTaskThreads::runOnUi([self, target, name, callback]() {
        if (self->m_needsReports)
            self->m_needsReports();
        int deleted = 0;
        if (self->m_store) {
            if (target.isEmpty() && name.isEmpty()) {
                deleted = self->m_cookies.size();
                self->m_store->deleteAllCookies();
            } else {
                for (const QNetworkCookie& c : QList<QNetworkCookie>(self->m_cookies)) {
                    if ((name.isEmpty() || QString::fromUtf8(c.name()) == name) &&
                        (target.isEmpty() || appliesTo(c, target))) {
                        self->m_store->deleteCookie(c);
                        ++deleted;
                    }
                }
            }
        }
        if (callback)
            callback->OnComplete(deleted);
    });
    return true;
}

bool CefCookieManagerImpl::visit(CefRefPtr<CefCookieVisitor> visitor, const QList<QNetworkCookie>& cookies) {
    const int total = cookies.size();
    for (int i = 0; i < total; ++i) {
        bool deleteCookie = false;
        const bool goOn = visitor->Visit(fromNetworkCookie(cookies[i]), i, total, deleteCookie);
        if (deleteCookie && m_store)
            m_store->deleteCookie(cookies[i]);
        if (!goOn)
            break;
    }
    return true;
}

bool CefCookieManagerImpl::VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) {
    if (!visitor)
        return false;
    CefRefPtr<CefCookieManagerImpl> self(this);
    CefTaskThreads::runOnUi([self, visitor]() {
        if (self->m_needsReports)
            self->m_needsReports();
        self->visit(visitor, self->m_cookies);
    });
    return true;
}

bool CefCookieManagerImpl::VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                                           CefRefPtr<CefCookieVisitor> visitor) {
    const QUrl target(qstr(url));
    if (!visitor || !target.isValid())
        return false;
    CefRefPtr<CefCookieManagerImpl> self(this);
    CefTaskThreads::runOnUi([self, visitor, target, includeHttpOnly]() {
        if (self->m_needsReports)
            self->m_needsReports();
        QList<QNetworkCookie> matching;
        for (const QNetworkCookie& c : self->m_cookies) {
            if (appliesTo(c, target) && (includeHttpOnly || !c.isHttpOnly()))
                matching.append(c);
        }
        self->visit(visitor, matching);
    });
    return true;
}

bool CefCookieManagerImpl::FlushStore(CefRefPtr<CefCompletionCallback> callback) {
    // The engine writes its cookie store by itself; there is nothing to hurry.
    if (callback)
        CefTaskThreads::runOnUi([callback]() { callback->OnComplete(); });
    return true;
}

void CefCookieManagerImpl::onCookieAdded(const QNetworkCookie& cookie) {
    bool known = false;
    for (QNetworkCookie& c : m_cookies) {
        if (c.hasSameIdentifier(cookie)) {
            c = cookie;
            known = true;
        }
    }
    if (!known)
        m_cookies.append(cookie);
    for (int i = 0; i < m_pendingSets.size(); ++i) {
        const QNetworkCookie& wanted = m_pendingSets[i].cookie;
        if (wanted.name() == cookie.name() && wanted.value() == cookie.value() &&
            wanted.path() == cookie.path()) {
            CefRefPtr<CefSetCookieCallback> cb = m_pendingSets.takeAt(i).callback;
            cb->OnComplete(true);
            return;
        }
    }
}

void CefCookieManagerImpl::onCookieRemoved(const QNetworkCookie& cookie) {
    for (int i = 0; i < m_cookies.size(); ++i) {
        if (m_cookies[i].hasSameIdentifier(cookie)) {
            m_cookies.removeAt(i);
            return;
        }
    }
}
