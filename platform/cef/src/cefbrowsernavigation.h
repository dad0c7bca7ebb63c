#pragma once

#include "cef_base.h"
#include "cef_types.h"

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class CefBrowserImpl;
class CefFrameImpl;
class QWebEngineLoadingInfo;

/**
 * The navigations of one browser's page as the client hears them: each one asked of the
 * render-process handler and the request handler with its transition type (a redirect
 * of a navigation in flight is the server's), and the load handler told how loads start
 * and end. UI thread only.
 */
class CefBrowserNavigation final {
public:
    explicit CefBrowserNavigation(CefBrowserImpl& browser)
        : m_browser(browser) {}

    /** The transition type of the next main-frame navigation the engine reports. */
    void setNextTransition(cef_transition_type_t transition) { m_nextTransition = transition; }
    /** False when a handler cancels the navigation. */
    bool onNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    /** A clicked link to a local file, reported by the page side: asked as a link navigation. */
    void onLocalFileLink(const QString& url);
    /** The main frame's navigation has committed: redirects from now on are the page's own. */
    void onCommitted() { m_inFlight = false; }
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onSubframeLoaded(CefRefPtr<CefFrameImpl> frame);

private:
    static constexpr cef_transition_type_t kNone = static_cast<cef_transition_type_t>(-1);

    CefBrowserImpl& m_browser;
    // A navigation accepted but not yet committed: a redirect during it is the server's.
    bool m_inFlight = false;
    cef_transition_type_t m_inFlightTransition = TT_EXPLICIT;
    cef_transition_type_t m_nextTransition = kNone;
};
