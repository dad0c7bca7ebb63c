/*
 * Turns a page's request for a new window into a browser of its own, or drops it when the client
 * refuses. onNewWindow gives the engine a held page at once, copies what it needs from the request
 * and asks the new page for its window name; the rest happens in that script's callback. There the
 * life-span handler decides, createBrowser takes over the page, and only then does the hold end
 * and the load begin. Up to createBrowser, a refusal has to delete the page here.
 */
#include "cefbrowserpopups.h"

#include "cefbrowserimpl.h"
#include "cefqtstring.h"
#include "cefruntimecontext.h"
#include "cefruntimepage.h"

#include <QPointer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>

using cefqt::str;

namespace {

cef_window_open_disposition_t disposition(QWebEngineNewWindowRequest::DestinationType type) {
    switch (type) {
    case QWebEngineNewWindowRequest::InNewTab:
        return WOD_NEW_FOREGROUND_TAB;
    case QWebEngineNewWindowRequest::InNewBackgroundTab:
        return WOD_NEW_BACKGROUND_TAB;
    case QWebEngineNewWindowRequest::InNewDialog:
        return WOD_NEW_POPUP;
    case QWebEngineNewWindowRequest::InNewWindow:
        return WOD_NEW_WINDOW;
    }
    // Reached by a destination outside the four cases above.
    return WOD_UNKNOWN;
}

CefPopupFeatures popupFeatures(const QRect& geometry) {
    CefPopupFeatures features;
    // A rectangle without a positive width and height raises none of the flags; otherwise all four
    // go up together, which is why the callback below tests widthSet alone.
    if (geometry.isValid()) {
        features.x = geometry.x();
        features.xSet = 1;
        features.y = geometry.y();
        features.ySet = 1;
        features.width = geometry.width();
        features.widthSet = 1;
        features.height = geometry.height();
        features.heightSet = 1;
    }
    return features;
}

} // namespace

void CefBrowserPopups::onNewWindow(QWebEngineNewWindowRequest& request) {
    // The pop-up's page exists at once but shows nothing and navigates nowhere until
    // the life-span handler has decided; its window name is known only from the page.
    CefRuntimeContext& runtime = CefRuntimeContext::instance();
    auto* popupPage = new CefRuntimePage(runtime.profile(), m_opener.page());
    // The hold has to be in place before openIn hands the page to the engine, or the page could
    // start navigating before the client is asked.
    popupPage->hold();
    request.openIn(popupPage);

    // The callback may run after this function has returned, so it captures copies and not the
    // request. The counted reference keeps the opener alive until then, and the guarded pointer
    // shows whether the new page was destroyed meanwhile.
    const QUrl targetUrl = request.requestedUrl();
    const cef_window_open_disposition_t wod = disposition(request.destination());
    const bool userGesture = request.isUserInitiated();
    const CefPopupFeatures features = popupFeatures(request.requestedGeometry());
    CefRefPtr<CefBrowserImpl> self(&m_opener);
    QPointer<CefRuntimePage> guard(popupPage);
    popupPage->runJavaScript(
        QStringLiteral("window.name"), QWebEngineScript::ApplicationWorld,
        [self, guard, targetUrl, wod, userGesture, features](const QVariant& name) {
            if (!guard)
                return;
            CefRuntimePage* page = guard;
            if (self->isClosed()) {
                delete page;
                return;
            }
            CefWindowInfo windowInfo;
            windowInfo.popup = 1;
            if (features.widthSet) {
                windowInfo.x = features.x;
                windowInfo.y = features.y;
                windowInfo.width = features.width;
                windowInfo.height = features.height;
            }
            // Starts as the opener's client, which the handler may replace; a null client counts
            // as a refusal.
            CefRefPtr<CefClient> client = self->GetClient();
            CefBrowserSettings settings;
            bool noScriptAccess = false;
            bool cancel = false;
            if (CefRefPtr<CefLifeSpanHandler> h = self->GetClient()->GetLifeSpanHandler()) {
                cancel = h->OnBeforePopup(self.get(), self->GetMainFrame(), str(targetUrl.toString()),
                                          str(name.toString()), wod, userGesture, features, windowInfo,
                                          client, settings, &noScriptAccess);
            }
            if (cancel || !client) {
                delete page;
                return;
            }
            CefRefPtr<CefBrowserImpl> popup = CefRuntimeContext::instance().createBrowser(
                windowInfo, client, QString(), settings, page, true, self->GetWindowHandle(), true);
            if (!popup)
                return; // createBrowser has deleted the page
            // The preset must be in place before load, because onNavigation uses it up on the
            // navigation that load causes. The requested URL is only the fallback for when release
            // hands back an empty one.
            const QUrl held = page->release();
            popup->navigation().setNextTransition(TT_LINK);
            page->load(held.isEmpty() ? targetUrl : held);
        });
}
