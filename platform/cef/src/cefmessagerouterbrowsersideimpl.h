#pragma once

#include "wrapper/cef_message_router.h"

#include <QString>
#include <map>
#include <mutex>
#include <vector>

/** The browser side of the message router: queries to handlers, answers back to the page. */
class CefMessageRouterBrowserSideImpl final : public CefMessageRouterBrowserSide {
public:
    explicit CefMessageRouterBrowserSideImpl(const CefMessageRouterConfig& config);

    bool AddHandler(Handler* handler, bool first) override;
    bool RemoveHandler(Handler* handler) override;
    void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) override;
    int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    /** An answer from a callback; drops the query when it is its last. */
    void answer(int64 queryId, bool success, int errorCode, const CefString& text);

private:
    struct Pending {
        CefRefPtr<CefBrowser> browser;
        CefRefPtr<CefFrame> frame;
        int frameId = 0;
        int requestId = 0;
        bool persistent = false;
        Handler* handler = nullptr;
    };

    void sendReply(const Pending& pending, bool success, int errorCode, const CefString& text, bool final);
    /** Cancels every pending query that `match` selects: the page gets nothing, the handler hears of it. */
    template <class Match> void cancelWhere(Match match, bool notifyPage);

    const QString m_messageName;
    std::mutex m_mutex;
    std::vector<Handler*> m_handlers;
    std::map<int64, Pending> m_pending;
    int64 m_nextQueryId = 1;
    IMPLEMENT_REFCOUNTING(CefMessageRouterBrowserSideImpl);
};
