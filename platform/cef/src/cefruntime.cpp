// The runtime's entry table, and the free and static functions of the API for code
// inside this library.

#include "cefbrowserimpl.h"
#include "cefmessagerouterbrowsersideimpl.h"
#include "cefmessagerouterrenderersideimpl.h"
#include "cefprocessmessageimpl.h"
#include "cefqtstring.h"
#include "cefrequestimpl.h"
#include "cefruntimeapi.h"
#include "cefruntimecontext.h"
#include "ceftaskthreads.h"

namespace {

class CreateTask final : public CefTask {
public:
    CreateTask(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const QString& url,
               const CefBrowserSettings& settings)
        : m_windowInfo(windowInfo)
        , m_client(client)
        , m_url(url)
        , m_settings(settings) {}
    void Execute() override {
        CefRuntimeContext::instance().createBrowser(m_windowInfo, m_client, m_url, m_settings, nullptr, false,
                                                    0, true);
    }

private:
    CefWindowInfo m_windowInfo;
    CefRefPtr<CefClient> m_client;
    QString m_url;
    CefBrowserSettings m_settings;
    IMPLEMENT_REFCOUNTING(CreateTask);
};

int executeProcess(const CefMainArgs& args, CefRefPtr<CefApp> application) {
    return CefRuntimeContext::instance().executeProcess(args, application);
}

bool initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application) {
    return CefRuntimeContext::instance().initialize(args, settings, application);
}

void shutdown() {
    if (CefTaskThreads::onUi())
        CefRuntimeContext::instance().shutdown();
}

bool currentlyOn(CefThreadId threadId) {
    return CefTaskThreads::instance().currentlyOn(threadId);
}

bool postTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delayMs) {
    return CefTaskThreads::instance().post(threadId, task, delayMs);
}

CefRefPtr<CefBrowser> createBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                        const CefString& url, const CefBrowserSettings& settings) {
    if (!CefTaskThreads::onUi())
        return nullptr;
    return CefRuntimeContext::instance()
        .createBrowser(windowInfo, client, cefqt::qstr(url), settings, nullptr, false, 0, true)
        .get();
}

bool createBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                   const CefBrowserSettings& settings) {
    if (!client)
        return false;
    if (CefTaskThreads::onUi()) {
        if (!CefRuntimeContext::instance().isStarted())
            return false;
        // Asynchronous, as callers expect: OnAfterCreated comes from the event loop.
        return CefTaskThreads::instance().post(
            TID_UI, new CreateTask(windowInfo, client, cefqt::qstr(url), settings), 0);
    }
    return CefTaskThreads::instance().post(TID_UI,
                                           new CreateTask(windowInfo, client, cefqt::qstr(url), settings), 0);
}

CefRefPtr<CefCookieManager> globalCookieManager(CefRefPtr<CefCompletionCallback> callback) {
    CefRefPtr<CefCookieManager> manager = CefRuntimeContext::instance().cookieManager();
    if (manager && callback) {
        class Done final : public CefTask {
        public:
            explicit Done(CefRefPtr<CefCompletionCallback> cb)
                : m_cb(cb) {}
            void Execute() override { m_cb->OnComplete(); }
            CefRefPtr<CefCompletionCallback> m_cb;
            IMPLEMENT_REFCOUNTING(Done);
        };
        CefTaskThreads::instance().post(TID_UI, new Done(callback), 0);
    }
    return manager;
}

CefRefPtr<CefProcessMessage> createProcessMessage(const CefString& name) {
    return new CefProcessMessageImpl(name);
}

CefRefPtr<CefListValue> createListValue() {
    return new CefListValueImpl;
}

CefRefPtr<CefRequest> createRequest() {
    return new CefRequestImpl;
}

CefRefPtr<CefMessageRouterBrowserSide> createBrowserRouter(const CefMessageRouterConfig& config) {
    return new CefMessageRouterBrowserSideImpl(config);
}

CefRefPtr<CefMessageRouterRendererSide> createRendererRouter(const CefMessageRouterConfig& config) {
    return new CefMessageRouterRendererSideImpl(config);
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

// The same functions for code inside this library.
CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
    return createProcessMessage(name);
}

CefRefPtr<CefListValue> CefListValue::Create() {
    return createListValue();
}

CefRefPtr<CefRequest> CefRequest::Create() {
    return createRequest();
}

bool CefCurrentlyOn(CefThreadId threadId) {
    return currentlyOn(threadId);
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
    return postTask(threadId, task, 0);
}
