#pragma once

#include "cef_cookie.h"
#include "icef.h"

namespace DkCef {

/**
 * The browser runtime of this process: started by init() in the browser process,
 * stopped by shutdown() (or at the latest by the destructor). Sets the service
 * cookies "zebua" (once, after the start) and "zeb_sid" (setSessionCookie).
 */
class DkCefCtrl final : public ICef {
public:
    DkCefCtrl();
    ~DkCefCtrl() override;

    static DkCefCtrl* instance();

    int init() override;
    void shutdown() override;
    std::shared_ptr<ICefZEBCloud> createBrowser() override;
    void setSessionCookie(const QString& sid) override;
    void setProxyAuthenticator(IDkProxyAuthenticator* authenticator) override;

    bool isInitialized() const { return m_initialized; }
    /**
     * Empty unless init() ran in the browser process and the runtime did not start: then
     * a short reason for the user (the details are in the log). A failed start is final.
     */
    QString startError() const { return m_startError; }

    /** "Loft/<version> (<channel>)". */
    static QString productToken();
    /** The full user agent of every page. */
    static QString userAgent();
    /** The cookie record for name and value; a session cookie is httponly, and secure over https. */
    static CefCookie serviceCookie(const QString& name, const QString& value, bool isSession);
    /** The URL the service cookies are set for (the cookie URL setting without a leading dot). */
    static QString cookieTargetUrl();

private:
    struct CookieScope {
        QString url;
        QString domain;
        bool secure = false;
    };
    static CookieScope cookieScope();
    void setServiceCookie(const QString& name, const QString& value, bool isSession);

    bool m_initialized = false;
    QString m_startError;
};

} // namespace DkCef
