// The runtime's free and static functions, forwarded to libcef.so through its table.

#include "../src/cefruntimeapi.h"

// Defined by the loader; the first call tries to load the runtime, and null means that attempt
// failed, so each forwarder needs a fallback result.
const ZebCefRuntimeApi* zebCefRuntime();

// The fallback -1 is also CEF's answer for the browser process, so a caller without a runtime
// carries on to CefInitialize, which then reports false.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void*) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api ? api->executeProcess(args, application) : -1;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void*) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api && api->initialize(args, settings, application);
}

// Fetching the table can itself trigger the first load, even when nothing else has used the
// runtime.
void CefShutdown() {
    if (const ZebCefRuntimeApi* api = zebCefRuntime())
        api->shutdown();
}

// False has two meanings: another thread, or no runtime at all. Without a runtime even the GUI
// thread gets false for TID_UI.
bool CefCurrentlyOn(CefThreadId threadId) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api && api->currentlyOn(threadId);
}

// Shares the table's postTask entry with the delayed form, passing a delay of 0. Without a runtime
// the task is not run and the result is false.
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api && api->postTask(threadId, task, 0);
}

bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delay_ms) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api && api->postTask(threadId, task, delay_ms);
}

// The request context is unnamed because it is not forwarded; a caller's own context has no effect
// here or in CreateBrowserSync.
bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext>) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api && api->createBrowser(windowInfo, client, url, settings);
}

// Null when there is no runtime, so check the result before using the browser.
CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                        CefRefPtr<CefClient> client, const CefString& url,
                                                        const CefBrowserSettings& settings,
                                                        CefRefPtr<CefRequestContext>) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api ? api->createBrowserSync(windowInfo, client, url, settings) : nullptr;
}

// Without a runtime the callback is dropped uncalled; do not wait for it after a null result.
CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api ? api->globalCookieManager(callback) : nullptr;
}

// The factories from here on create their objects inside the runtime, and return null without one.
CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api ? api->createProcessMessage(name) : nullptr;
}

CefRefPtr<CefListValue> CefListValue::Create() {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api ? api->createListValue() : nullptr;
}

CefRefPtr<CefRequest> CefRequest::Create() {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api ? api->createRequest() : nullptr;
}

CefRefPtr<CefMessageRouterBrowserSide>
CefMessageRouterBrowserSide::Create(const CefMessageRouterConfig& config) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api ? api->createBrowserRouter(config) : nullptr;
}

CefRefPtr<CefMessageRouterRendererSide>
CefMessageRouterRendererSide::Create(const CefMessageRouterConfig& config) {
    const ZebCefRuntimeApi* api = zebCefRuntime();
    return api ? api->createRendererRouter(config) : nullptr;
}
