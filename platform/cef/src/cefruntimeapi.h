#pragma once

// The one entry point of libcef.so: a table of the runtime's functions, looked up by
// the wrapper with dlsym. Entries are only ever appended; `size` tells the wrapper
// how many a loaded runtime has.

#include "cef_app.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "cef_cookie.h"
#include "cef_process_message.h"
#include "cef_request.h"
#include "cef_task.h"
#include "cef_values.h"
#include "wrapper/cef_message_router.h"

#include <cstddef>

struct ZebCefRuntimeApi {
    int version;
    std::size_t size;

    int (*executeProcess)(const CefMainArgs& args, CefRefPtr<CefApp> application);
    bool (*initialize)(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application);
    void (*shutdown)();

    bool (*currentlyOn)(CefThreadId threadId);
    bool (*postTask)(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delayMs);

    bool (*createBrowser)(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                          const CefBrowserSettings& settings);
    CefRefPtr<CefBrowser> (*createBrowserSync)(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                               const CefString& url, const CefBrowserSettings& settings);

    CefRefPtr<CefCookieManager> (*globalCookieManager)(CefRefPtr<CefCompletionCallback> callback);
    CefRefPtr<CefProcessMessage> (*createProcessMessage)(const CefString& name);
    CefRefPtr<CefListValue> (*createListValue)();
    CefRefPtr<CefRequest> (*createRequest)();
    CefRefPtr<CefMessageRouterBrowserSide> (*createBrowserRouter)(const CefMessageRouterConfig& config);
    CefRefPtr<CefMessageRouterRendererSide> (*createRendererRouter)(const CefMessageRouterConfig& config);
};

constexpr int kZebCefRuntimeApiVersion = 1;
#define ZEB_CEF_RUNTIME_ENTRY "zeb_cef_runtime_api"

extern "C" {
using ZebCefRuntimeEntry = const ZebCefRuntimeApi* (*)();
}
