#pragma once

#include "cef_cookie.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <functional>

class QWebEngineCookieStore;

/**
 * The cookie store of the runtime's profile. The engine tells of every cookie it adds
 * or removes; this keeps that list for visitors and confirms a set cookie when the
 * engine reports it added. It tells only once its network side runs: every call that
 * waits on those reports (a set with a callback, a delete, a visit) first calls
 * `needsReports`, on the UI thread; a plain set needs no reports.
 */
class CefCookieManagerImpl final : public CefCookieManager {
public:
    CefCookieManagerImpl(QWebEngineCookieStore* store, std::function<void()> needsReports);
    ~CefCookieManagerImpl() override;

    bool SetCookie(const CefString& url, const CefCookie& cookie,
                   CefRefPtr<CefSetCookieCallback> callback) override;
    bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                       CefRefPtr<CefDeleteCookiesCallback> callback) override;
    bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override;
    bool VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                         CefRefPtr<CefCookieVisitor> visitor) override;
    bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override;

    /**
     * The engine's cookie for `cookie` set for `url`, and the origin to set it for; false
     * when either is unusable. A host with a leading dot names a domain.
     */
    static bool toNetworkCookie(const QString& url, const CefCookie& cookie, QNetworkCookie& out,
                                QUrl& origin);
    static CefCookie fromNetworkCookie(const QNetworkCookie& cookie);
    /** True when a request to `url` carries `cookie`. */
    static bool appliesTo(const QNetworkCookie& cookie, const QUrl& url);

private:
    struct PendingSet {
        QNetworkCookie cookie;
        CefRefPtr<CefSetCookieCallback> callback;
    };

    void onCookieAdded(const QNetworkCookie& cookie);
    void onCookieRemoved(const QNetworkCookie& cookie);
    bool visit(CefRefPtr<CefCookieVisitor> visitor, const QList<QNetworkCookie>& cookies);

    QPointer<QWebEngineCookieStore> m_store;
    std::function<void()> m_needsReports;
    QObject m_connections;
    QList<QNetworkCookie> m_cookies;
    QList<PendingSet> m_pendingSets;
    IMPLEMENT_REFCOUNTING(CefCookieManagerImpl);
};
