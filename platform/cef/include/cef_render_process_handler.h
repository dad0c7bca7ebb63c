#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_dom.h"
#include "cef_frame.h"
#include "cef_load_handler.h"
#include "cef_process_message.h"
#include "cef_request.h"
#include "cef_v8.h"
#include "cef_values.h"

/**
 * The page side of the runtime. The engine runs page script in its own helper
 * processes, which load no code of ours, so these callbacks run in this process on
 * the UI thread; what they install (the message router's page functions) is carried
 * into every frame by the runtime.
 */
class CefRenderProcessHandler : public virtual CefBase {
public:
    using NavigationType = cef_navigation_type_t;

    virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {}
    virtual void OnWebKitInitialized() {}
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) {}
    virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {}
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    /** Before a navigation; return true to cancel it. */
    virtual bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, NavigationType navigation_type,
                                    bool is_redirect) {
        return false;
    }
    /** A browser's script context exists (see CefV8Context): before its first document. */
    virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {}
    virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {}
    /** Not called: uncaught exceptions are not reported. */
    virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                     CefRefPtr<CefV8StackTrace> stackTrace) {}
    /** Not called: focused-node changes are not reported. */
    virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefDOMNode> node) {}
    /** A message from the browser side (source_process PID_BROWSER); return true if handled. */
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) {
        return false;
    }
};

#pragma GCC diagnostic pop
