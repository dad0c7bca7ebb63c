#pragma once

#include "cef_app.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "cef_cookie.h"

#include <QString>
#include <QStringList>
#include <map>

class CefBrowserImpl;
class CefRuntimePage;
class QWebEngineProfile;

/**
 * The runtime of this process: the application object, the engine profile built from
 * CefSettings, and the open browsers. UI thread only, unless said otherwise.
 */
class CefRuntimeContext final {
public:
    static CefRuntimeContext& instance();

    int executeProcess(const CefMainArgs& args, CefRefPtr<CefApp> application);
    bool initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application);
    void shutdown();
    bool isStarted() const { return m_started; }

    QWebEngineProfile* profile() const { return m_profile; }
    CefRefPtr<CefRenderProcessHandler> renderHandler() const { return m_renderHandler; }
    CefRefPtr<CefCookieManager> cookieManager();

    /** Makes a browser for `client` in the window windowInfo describes; `page` for a pop-up's existing page.
     */
    CefRefPtr<CefBrowserImpl> createBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                            const QString& url, const CefBrowserSettings& settings,
                                            CefRuntimePage* page, bool isPopup, CefWindowHandle opener,
                                            bool withPageSide);
    CefRefPtr<CefBrowserImpl> browser(int identifier) const;
    void browserClosed(int identifier);

    /** The command line of this process (argv, or /proc/self/cmdline when argc is 0). */
    static QStringList commandLine(const CefMainArgs& args);
    /** The engine's switches: `existing` with each of `wanted` added unless its name is already there. */
    static QString mergeChromiumFlags(const QString& existing, const QStringList& wanted);

private:
    void applyEnvironment(const CefSettings& settings, const QStringList& extraSwitches);
    void buildProfile(const CefSettings& settings);
    void startNetworkSide();

    bool m_started = false;
    CefRefPtr<CefApp> m_app;
    CefRefPtr<CefRenderProcessHandler> m_renderHandler;
    QWebEngineProfile* m_profile = nullptr;
    std::map<int, CefRefPtr<CefBrowserImpl>> m_browsers;
    CefRefPtr<CefCookieManager> m_cookies;
    int m_nextBrowserId = 1;
    bool m_networkSideStarted = false; // a page has been made in the profile
};
