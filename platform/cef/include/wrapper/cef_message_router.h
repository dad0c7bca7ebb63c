#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "../cef_base.h"
#include "../cef_browser.h"
#include "../cef_frame.h"
#include "../cef_process_message.h"
#include "../cef_v8.h"

/**
 * Page-to-native queries. In every frame of a browser whose script context was given
 * to a renderer-side router, pages find
 *
 *     var id = window.cefQuery({request: 'text', persistent: false,
 *                               onSuccess: function(response) {},
 *                               onFailure: function(error_code, error_message) {}});
 *     window.cefQueryCancel(id);
 *
 * (names from the configuration). A query reaches the client's OnProcessMessageReceived
 * as a process message, which the client passes to the browser-side router; the router
 * calls its handlers' OnQuery in order until one returns true. The frame given to
 * OnQuery is the frame that asked: its URL and origin come from the engine, never from
 * the page.
 */
struct CefMessageRouterConfig {
    CefMessageRouterConfig()
        : js_query_function("cefQuery")
        , js_cancel_function("cefQueryCancel") {}
    CefString js_query_function;
    CefString js_cancel_function;
};

class CefMessageRouterBrowserSide : public virtual CefBase {
public:
    /** Answers one query; Success may repeat for a persistent query, Failure ends it. */
    class Callback : public virtual CefBase {
    public:
        virtual void Success(const CefString& response) = 0;
        virtual void Failure(int error_code, const CefString& error_message) = 0;
    };

    /** Not reference counted: the owner keeps it alive while it is added to a router. */
    class Handler {
    public:
        using Callback = CefMessageRouterBrowserSide::Callback;

        virtual ~Handler() = default;
        /** Return true to take the query and answer it (now or later) through callback. */
        virtual bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64 query_id,
                             const CefString& request, bool persistent, CefRefPtr<Callback> callback) {
            return false;
        }
        /** The page cancelled the query, its frame navigated or its browser closed. */
        virtual void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     int64 query_id) {}
    };

    static CefRefPtr<CefMessageRouterBrowserSide> Create(const CefMessageRouterConfig& config);

    virtual bool AddHandler(Handler* handler, bool first) = 0;
    virtual bool RemoveHandler(Handler* handler) = 0;
    /** Cancels the pending queries of `browser` (all browsers if null) taken by `handler` (any if null). */
    virtual void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;
    virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;

    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
    /** Returns true when `message` was a router message (and has been handled). */
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) = 0;
};

class CefMessageRouterRendererSide : public virtual CefBase {
public:
    static CefRefPtr<CefMessageRouterRendererSide> Create(const CefMessageRouterConfig& config);

    virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) = 0;
    /** Installs the page functions in `context` (every frame of the browser, from document creation). */
    virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) = 0;
    virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) = 0;
    /** Returns true when `message` was a router message (an answer, delivered to its page callback). */
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) = 0;
};

#pragma GCC diagnostic pop
