// A stand-in browser runtime (libcef.so) that records how it is driven: how often the
// process and start-up calls come, with which settings, and whether a start succeeds.
#include "cefruntimeapi.h"

namespace {

int s_executeProcess = 0;
int s_initialize = 0;
int s_shutdown = 0;
bool s_initializeResult = true;
CefSettings s_settings;

int executeProcess(const CefMainArgs&, CefRefPtr<CefApp>) {
    ++s_executeProcess;
    return -1;
}

bool initialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp>) {
    ++s_initialize;
    s_settings = settings;
    return s_initializeResult;
}

void shutdown() {
    ++s_shutdown;
}

bool currentlyOn(CefThreadId) {
    return false;
}

bool postTask(CefThreadId, CefRefPtr<CefTask>, int64) {
    return false;
}

bool createBrowser(const CefWindowInfo&, CefRefPtr<CefClient>, const CefString&, const CefBrowserSettings&) {
    return false;
}

CefRefPtr<CefBrowser> createBrowserSync(const CefWindowInfo&, CefRefPtr<CefClient>, const CefString&,
                                        const CefBrowserSettings&) {
    return nullptr;
}

CefRefPtr<CefCookieManager> globalCookieManager(CefRefPtr<CefCompletionCallback>) {
    return nullptr;
}

CefRefPtr<CefProcessMessage> createProcessMessage(const CefString&) {
    return nullptr;
}

CefRefPtr<CefListValue> createListValue() {
    return nullptr;
}

CefRefPtr<CefRequest> createRequest() {
    return nullptr;
}

CefRefPtr<CefMessageRouterBrowserSide> createBrowserRouter(const CefMessageRouterConfig&) {
    return nullptr;
}

CefRefPtr<CefMessageRouterRendererSide> createRendererRouter(const CefMessageRouterConfig&) {
    return nullptr;
}

const ZebCefRuntimeApi kApi = {
    kZebCefRuntimeApiVersion,
    sizeof(ZebCefRuntimeApi),
    executeProcess,
    initialize,
    shutdown,
    currentlyOn,
    postTask,
    createBrowser,
    createBrowserSync,
    globalCookieManager,
    createProcessMessage,
    createListValue,
    createRequest,
    createBrowserRouter,
    createRendererRouter,
};

} // namespace

extern "C" Q_DECL_EXPORT const ZebCefRuntimeApi* zeb_cef_runtime_api() {
    return &kApi;
}

/** Calls so far of "executeProcess", "initialize" or "shutdown". */
extern "C" Q_DECL_EXPORT int fakeRuntimeCalls(const char* name) {
    const std::string which(name);
    return which == "executeProcess" ? s_executeProcess
           : which == "initialize"   ? s_initialize
           : which == "shutdown"     ? s_shutdown
                                     : -1;
}

extern "C" Q_DECL_EXPORT void fakeRuntimeSetInitializeResult(bool result) {
    s_initializeResult = result;
}

extern "C" Q_DECL_EXPORT const CefSettings* fakeRuntimeLastSettings() {
    return &s_settings;
}
