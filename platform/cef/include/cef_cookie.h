#pragma once

#include "cef_base.h"
#include "cef_callback.h"

#include <vector>

class CefCookieVisitor;

class CefSetCookieCallback : public virtual CefBase {
public:
    virtual void OnComplete(bool success) = 0;
};

class CefDeleteCookiesCallback : public virtual CefBase {
public:
    virtual void OnComplete(int num_deleted) = 0;
};

/** The cookie store of the process's profile (the one CefSettings describes). */
class CefCookieManager : public virtual CefBase {
public:
    /** The global manager; `callback`, if given, runs on the UI thread once the store is ready. */
    static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

    /**
     * Sets `cookie` for `url` (scheme, host and path decide where it applies; a host with
     * a leading dot, "https://.example.com/", names a domain when the cookie has none).
     * Rejects (false) a cookie without a name, a URL that is not http(s), or a domain
     * that does not cover the URL's host. Any thread. `callback` runs on the UI thread:
     * true once the engine's store has the cookie, false if it has not within 5 s.
     */
    virtual bool SetCookie(const CefString& url, const CefCookie& cookie,
                           CefRefPtr<CefSetCookieCallback> callback) = 0;
    /** Deletes the cookies for `url` named `cookie_name` (all for an empty name; all cookies for an empty
     * URL). */
    virtual bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                               CefRefPtr<CefDeleteCookiesCallback> callback) = 0;
    /** Visits every cookie of the store on the UI thread. */
    virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) = 0;
    /** Visits the cookies that a request to `url` would carry. */
    virtual bool VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                                 CefRefPtr<CefCookieVisitor> visitor) = 0;
    virtual bool FlushStore(CefRefPtr<CefCompletionCallback> callback) = 0;
};

class CefCookieVisitor : public virtual CefBase {
public:
    /** Return false to stop; set deleteCookie to delete this cookie. */
    virtual bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) = 0;
};
