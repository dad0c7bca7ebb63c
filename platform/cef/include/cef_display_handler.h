#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_frame.h"

#include <vector>

/** Page state that the host displays. UI thread. */
class CefDisplayHandler : public virtual CefBase {
public:
    /** The main frame's URL changed. */
    virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 const CefString& url) {}
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}
    /** The page's icon changed; the list holds its URL (empty when the page has none). */
    virtual void OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls) {}
    /** The page entered (true) or left (false) HTML full screen; the engine has accepted the request. */
    virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) {}
    virtual bool OnTooltip(CefRefPtr<CefBrowser> browser, CefString& text) { return false; }
    virtual void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString& value) {}
    /** A console message of the page; return value ignored (the runtime never prints them). */
    virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                                  const CefString& source, int line) {
        return false;
    }
};

#pragma GCC diagnostic pop
