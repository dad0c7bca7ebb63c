#include "cefmessagerouterbrowsersideimpl.h"

#include "cefbrowserimpl.h"
#include "cefprocessmessageimpl.h"
#include "cefqtstring.h"
#include "cefruntimecontext.h"
#include "ceftaskthreads.h"

#include <algorithm>

namespace {

// The code and text a page gets when no handler takes its query, or when it is cancelled.
constexpr int kQueryNotHandled = -1;
const char kNotHandledText[] = "The query was not handled";
const char kCanceledText[] = "The query was cancelled";

class RouterCallback final : public CefMessageRouterBrowserSide::Callback {
public:
    RouterCallback(CefRefPtr<CefMessageRouterBrowserSideImpl> router, int64 queryId)
        : m_router(router)
        , m_queryId(queryId) {}
    void Success(const CefString& response) override { m_router->answer(m_queryId, true, 0, response); }
    void Failure(int error_code, const CefString& error_message) override {
        m_router->answer(m_queryId, false, error_code, error_message);
    }

private:
    CefRefPtr<CefMessageRouterBrowserSideImpl> m_router;
    const int64 m_queryId;
    IMPLEMENT_REFCOUNTING(RouterCallback);
};

} // namespace

CefMessageRouterBrowserSideImpl::CefMessageRouterBrowserSideImpl(const CefMessageRouterConfig& config)
    : m_messageName(cefqt::qstr(config.js_query_function) + QStringLiteral("Msg")) {}

bool CefMessageRouterBrowserSideImpl::AddHandler(Handler* handler, bool first) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!handler || std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end())
        return false;
    if (first)
        m_handlers.insert(m_handlers.begin(), handler);
    else
        m_handlers.push_back(handler);
    return true;
}

bool CefMessageRouterBrowserSideImpl::RemoveHandler(Handler* handler) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_handlers.begin(), m_handlers.end(), handler);
        if (it == m_handlers.end())
            return false;
        m_handlers.erase(it);
    }
    cancelWhere([handler](const Pending& p) { return p.handler == handler; }, true);
    return true;
}

void CefMessageRouterBrowserSideImpl::CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) {
    cancelWhere(
        [browser, handler](const Pending& p) {
            return (!browser || p.browser->IsSame(browser)) && (!handler || p.handler == handler);
        },
        true);
}

int CefMessageRouterBrowserSideImpl::GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_pending.begin(), m_pending.end(), [&](const auto& entry) {
        return (!browser || entry.second.browser->IsSame(browser)) &&
               (!handler || entry.second.handler == handler);
    }));
}

void CefMessageRouterBrowserSideImpl::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    cancelWhere([browser](const Pending& p) { return p.browser->IsSame(browser); }, false);
}

void CefMessageRouterBrowserSideImpl::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) {
    cancelWhere([browser](const Pending& p) { return p.browser->IsSame(browser); }, false);
}

void CefMessageRouterBrowserSideImpl::OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                                                     CefRefPtr<CefFrame> frame) {
    // A navigating main frame takes its subframes with it.
    const bool whole = frame && frame->IsMain();
    const int64 frameId = frame ? frame->GetIdentifier() : 0;
    cancelWhere(
        [&](const Pending& p) { return p.browser->IsSame(browser) && (whole || p.frameId == frameId); },
        false);
}

bool CefMessageRouterBrowserSideImpl::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                               CefRefPtr<CefProcessMessage> message) {
    if (!browser || !message || cefqt::qstr(message->GetName()) != m_messageName)
        return false;
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    const std::string kind = args->GetString(0).ToString();
    const int frameId = args->GetInt(1);
    const int requestId = args->GetInt(2);
    if (kind == "cancel") {
        cancelWhere(
            [&](const Pending& p) {
                return p.browser->IsSame(browser) && p.frameId == frameId && p.requestId == requestId;
            },
            false);
        return true;
    }
    if (kind != "query")
        return false;

    Pending pending;
    pending.browser = browser;
    pending.frame = browser->GetFrame(frameId);
    pending.frameId = frameId;
    pending.requestId = requestId;
    pending.persistent = args->GetBool(4);
    const CefString request = args->GetString(3);
    if (!pending.frame) {
        sendReply(pending, false, kQueryNotHandled, kNotHandledText, true);
        return true;
    }
    int64 queryId = 0;
    std::vector<Handler*> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queryId = m_nextQueryId++;
        m_pending[queryId] = pending;
        handlers = m_handlers;
    }
    CefRefPtr<Callback> callback = new RouterCallback(this, queryId);
    for (Handler* handler : handlers) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_pending.find(queryId);
            if (it == m_pending.end())
                return true; // answered (and finished) already
            it->second.handler = handler;
        }
        if (handler->OnQuery(browser, pending.frame, queryId, request, pending.persistent, callback))
            return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending.erase(queryId) == 0)
            return true;
    }
    sendReply(pending, false, kQueryNotHandled, kNotHandledText, true);
    return true;
}

void CefMessageRouterBrowserSideImpl::answer(int64 queryId, bool success, int errorCode,
                                             const CefString& text) {
    Pending pending;
    bool final = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_pending.find(queryId);
        if (it == m_pending.end())
            return; // finished, cancelled, or its browser is gone
        pending = it->second;
        final = !success || !pending.persistent;
        if (final)
            m_pending.erase(it);
    }
    sendReply(pending, success, errorCode, text, final);
}

void CefMessageRouterBrowserSideImpl::sendReply(const Pending& pending, bool success, int errorCode,
                                                const CefString& text, bool final) {
    CefRefPtr<CefProcessMessage> message = new CefProcessMessageImpl(m_messageName.toStdU16String());
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetString(0, "reply");
    args->SetInt(1, pending.frameId);
    args->SetInt(2, pending.requestId);
    args->SetBool(3, success);
    args->SetInt(4, errorCode);
    args->SetString(5, text);
    args->SetBool(6, final);
    // An answer given on the UI thread goes to the page side at once: the page hears
    // of it later in any case, and a queued hop would only add latency.
    CefRefPtr<CefRenderProcessHandler> renderer = CefRuntimeContext::instance().renderHandler();
    if (renderer && CefTaskThreads::onUi()) {
        CefRefPtr<CefBrowserImpl> browser =
            CefRuntimeContext::instance().browser(pending.browser->GetIdentifier());
        if (browser && !browser->isClosed())
            renderer->OnProcessMessageReceived(browser.get(), PID_BROWSER, message);
        return;
    }
    pending.browser->SendProcessMessage(PID_RENDERER, message);
}

template <class Match> void CefMessageRouterBrowserSideImpl::cancelWhere(Match match, bool notifyPage) {
    std::vector<std::pair<int64, Pending>> cancelled;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (match(it->second)) {
                cancelled.emplace_back(it->first, it->second);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& entry : cancelled) {
        if (entry.second.handler)
            entry.second.handler->OnQueryCanceled(entry.second.browser, entry.second.frame, entry.first);
        if (notifyPage)
            sendReply(entry.second, false, kQueryNotHandled, kCanceledText, true);
    }
}
