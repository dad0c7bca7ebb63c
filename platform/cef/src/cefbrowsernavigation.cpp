/*
 * Turns the web engine's navigation and load events into CEF handler calls and decides whether a
 * navigation may go ahead. onNavigation picks a transition type, asks the render-process handler
 * first and the request handler second, and returns the verdict to its caller. An accepted
 * main-frame navigation leaves behind the in-flight flag and its transition, which are read when a
 * redirect arrives; the flag stays up until onCommitted lowers it. The load events go to the load
 * handler and touch none of that state.
 */
#include "cefbrowsernavigation.h"

#include "cefbrowserimpl.h"
#include "cefframeimpl.h"
#include "cefqtstring.h"
#include "cefrequestimpl.h"
#include "cefruntimecontext.h"
#include "cefruntimepage.h"
#include "ceftransition.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>

using cefqt::str;

namespace {

cef_navigation_type_t navigationType(QWebEnginePage::NavigationType type) {
    return type == QWebEnginePage::NavigationTypeLinkClicked     ? NAVIGATION_LINK_CLICKED
           : type == QWebEnginePage::NavigationTypeFormSubmitted ? NAVIGATION_FORM_SUBMITTED
           : type == QWebEnginePage::NavigationTypeBackForward   ? NAVIGATION_BACK_FORWARD
           : type == QWebEnginePage::NavigationTypeReload        ? NAVIGATION_RELOAD
                                                                 : NAVIGATION_OTHER;
}

} // namespace

bool CefBrowserNavigation::onNavigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                        bool isMainFrame) {
    const bool redirect = type == QWebEnginePage::NavigationTypeRedirect;
    const bool serverRedirect = redirect && isMainFrame && m_inFlight;
    cef_transition_type_t transition;
    // A preset transition applies only to a main-frame navigation that is not a redirect. A
    // pop-up's first load, for example, is preset to TT_LINK and so is reported as a link,
    // whatever type the engine gives it.
    if (isMainFrame && m_nextTransition != kNone && !redirect) {
        transition = m_nextTransition;
    } else {
        transition = ceftransition::fromNavigation(type, isMainFrame, serverRedirect, m_inFlightTransition);
    }
    // Cleared on both branches, even for a subframe or a redirect, so a preset lasts for one
    // reported navigation and cannot colour a later one.
    m_nextTransition = kNone;

    CefRefPtr<CefRequestImpl> request = new CefRequestImpl;
    request->setNavigation(str(url.toString()), isMainFrame ? RT_MAIN_FRAME : RT_SUB_FRAME, transition);
    // A subframe gets a frame object made for this call alone, so a handler cannot recognise it by
    // pointer from one navigation to the next.
    CefRefPtr<CefFrame> frame =
        isMainFrame ? m_browser.GetMainFrame() : CefRefPtr<CefFrame>(new CefFrameImpl(&m_browser, -1, false));

    if (CefRefPtr<CefRenderProcessHandler> r = CefRuntimeContext::instance().renderHandler()) {
        // Typed navigations skip the render-process handler. A true answer from it cancels at
        // once: the request handler is not asked and the in-flight state stays as it was.
        if (type != QWebEnginePage::NavigationTypeTyped &&
            r->OnBeforeNavigation(&m_browser, frame, request.get(), navigationType(type), redirect))
            return false;
    }
    bool cancel = false;
    if (CefRefPtr<CefRequestHandler> h = m_browser.GetClient()->GetRequestHandler())
        cancel = h->OnBeforeBrowse(&m_browser, frame, request.get(), redirect);
    // A redirect keeps the transition of the navigation that began the chain: after a TT_LINK
    // click, each server redirect in a row is still worked out from TT_LINK.
    if (isMainFrame && !cancel) {
        m_inFlight = true;
        if (!redirect)
            m_inFlightTransition = transition;
    }
    return !cancel;
}

// Leaves the in-flight state and any preset transition alone, since no engine navigation follows
// that could use them.
void CefBrowserNavigation::onLocalFileLink(const QString& url) {
    // What CEF asks for a link click; the engine never loads it, whatever the answer.
    CefRefPtr<CefRequestImpl> request = new CefRequestImpl;
    request->setNavigation(str(url), RT_MAIN_FRAME, TT_LINK);
    if (CefRefPtr<CefRequestHandler> h = m_browser.GetClient()->GetRequestHandler())
        h->OnBeforeBrowse(&m_browser, m_browser.GetMainFrame(), request.get(), false);
}

void CefBrowserNavigation::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    CefRefPtr<CefLoadHandler> h = m_browser.GetClient()->GetLoadHandler();
    if (!h)
        return;
    CefRuntimePage* page = m_browser.page();
    // Without a page both directions are reported as impossible.
    const bool canBack = page && page->history()->canGoBack();
    const bool canForward = page && page->history()->canGoForward();
    CefRefPtr<CefFrame> mainFrame = m_browser.GetMainFrame();
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // The loading state changes before OnLoadStart here; at the end of a load the order is
        // reversed, with the end or error first and the idle state last.
        h->OnLoadingStateChange(&m_browser, true, canBack, canForward);
        h->OnLoadStart(&m_browser, mainFrame);
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus: {
        // The engine reports no status for a successful load; it was a 2xx (or a data/file document).
        const QString scheme = info.url().scheme();
        // The prefix test covers https as well as http, so both report 200, while a file or data
        // URL reports 0.
        h->OnLoadEnd(&m_browser, mainFrame, scheme.startsWith(QLatin1String("http")) ? 200 : 0);
        h->OnLoadingStateChange(&m_browser, false, canBack, canForward);
        return;
    }
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        h->OnLoadError(&m_browser, mainFrame, ERR_ABORTED, "net::ERR_ABORTED", str(info.url().toString()));
        h->OnLoadingStateChange(&m_browser, false, canBack, canForward);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // This test has to come before the general HTTP branch, which would otherwise report a 407
        // as a finished load.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() == 407) {
            // The proxy's own answer to a load it got no credentials for: the proxy's error.
            h->OnLoadError(&m_browser, mainFrame, ERR_PROXY_AUTH_REQUESTED, "net::ERR_PROXY_AUTH_REQUESTED",
                           str(info.url().toString()));
        } else if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            // An HTTP error status is a finished load with that status, not a load error.
            h->OnLoadEnd(&m_browser, mainFrame, info.errorCode());
        } else {
            // The engine's number is passed on unchanged, so -105 reaches the client as -105.
            h->OnLoadError(&m_browser, mainFrame, static_cast<cef_errorcode_t>(info.errorCode()),
                           str(info.errorString()), str(info.url().toString()));
        }
        h->OnLoadingStateChange(&m_browser, false, canBack, canForward);
        return;
    }
}

void CefBrowserNavigation::onSubframeLoaded(CefRefPtr<CefFrameImpl> frame) {
    // The engine reports no status for subframes: 0.
    if (auto h = m_browser.GetClient()->GetLoadHandler())
        h->OnLoadEnd(&m_browser, frame.get(), 0);
}
