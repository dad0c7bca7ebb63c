#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_frame.h"

/** Load progress. UI thread. */
class CefLoadHandler : public virtual CefBase {
public:
    using ErrorCode = cef_errorcode_t;

    virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                      bool canGoForward) {}
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {}
    /**
     * A frame finished loading. For the main frame httpStatusCode is the response's
     * HTTP status (an error status such as 404 is a finished load, not an error).
     */
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {}
    /** A load failed with a network error code (ERR_ABORTED when it was stopped) and its text. */
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                             const CefString& errorText, const CefString& failedUrl) {}
};

#pragma GCC diagnostic pop
