#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_frame.h"

class CefClient;

/** Browser creation and destruction. UI thread. */
class CefLifeSpanHandler : public virtual CefBase {
public:
    using WindowOpenDisposition = cef_window_open_disposition_t;

    /**
     * A page asks for a pop-up (window.open or a link with a target). target_frame_name
     * is the name given to window.open or the link's target. Nothing exists on screen
     * yet. Return true to cancel: the pop-up never appears. Otherwise windowInfo,
     * client and settings (pre-filled with the opener's) describe the pop-up browser.
     */
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& target_url, const CefString& target_frame_name,
                               WindowOpenDisposition target_disposition, bool user_gesture,
                               const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                               CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                               bool* no_javascript_access) {
        return false;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
    virtual bool RunModal(CefRefPtr<CefBrowser> browser) { return false; }
    /** The page or the host asked to close; return true if the client closes the browser itself. */
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

#pragma GCC diagnostic pop
