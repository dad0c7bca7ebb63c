#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_auth_callback.h"
#include "cef_base.h"
#include "cef_browser.h"
#include "cef_frame.h"
#include "cef_request.h"
#include "cef_resource_handler.h"
#include "cef_response.h"
#include "cef_response_filter.h"
#include "cef_ssl_info.h"

/** Answers a request that may be allowed or refused later. */
class CefRequestCallback : public virtual CefBase {
public:
    virtual void Continue(bool allow) = 0;
    virtual void Cancel() = 0;
};

/**
 * Navigation and network policy. UI thread. Which of these the runtime calls, and
 * with what, is written down in the browser-runtime notes; the safe defaults hold
 * whatever a handler answers: unknown schemes are never handed to the system, and
 * permission requests are refused.
 */
class CefRequestHandler : public virtual CefBase {
public:
    using ReturnValue = cef_return_value_t;
    using TerminationStatus = cef_termination_status_t;
    using URLRequestStatus = cef_urlrequest_status_t;

    /** Before a frame navigates; return true to cancel the navigation. */
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool is_redirect) {
        return false;
    }
    virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  const CefString& target_url,
                                  cef_window_open_disposition_t target_disposition, bool user_gesture) {
        return false;
    }
    virtual ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefRequest> request,
                                             CefRefPtr<CefRequestCallback> callback) {
        return RV_CONTINUE;
    }
    virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                             CefRefPtr<CefFrame> frame,
                                                             CefRefPtr<CefRequest> request) {
        return nullptr;
    }
    virtual void OnResourceRedirect(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, CefString& new_url) {}
    virtual bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response) {
        return false;
    }
    virtual CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser,
                                                                   CefRefPtr<CefFrame> frame,
                                                                   CefRefPtr<CefRequest> request,
                                                                   CefRefPtr<CefResponse> response) {
        return nullptr;
    }
    virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                        URLRequestStatus status, int64 received_content_length) {}
    /**
     * Credentials for a server or a proxy (isProxy) that asked for them while loading
     * origin_url; port is 0 when the engine does not say. Return false to refuse (the default).
     */
    virtual bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, const CefString& origin_url, bool isProxy,
                                    const CefString& host, int port, const CefString& realm,
                                    const CefString& scheme, CefRefPtr<CefAuthCallback> callback) {
        return false;
    }
    virtual bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, int64 new_size,
                                CefRefPtr<CefRequestCallback> callback) {
        return false;
    }
    /** A URL of a scheme the engine does not know. The runtime never hands it to the system. */
    virtual void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                                     bool& allow_os_execution) {}
    /** A certificate error; return false to cancel the request (the default). */
    virtual bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
                                    const CefString& request_url, CefRefPtr<CefSSLInfo> ssl_info,
                                    CefRefPtr<CefRequestCallback> callback) {
        return false;
    }
    virtual void OnPluginCrashed(CefRefPtr<CefBrowser> browser, const CefString& plugin_path) {}
    virtual void OnRenderViewReady(CefRefPtr<CefBrowser> browser) {}
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {}
};

#pragma GCC diagnostic pop
