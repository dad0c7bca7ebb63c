#include "cefmessagerouterrenderersideimpl.h"

#include "cefbrowserimpl.h"
#include "cefqtstring.h"
#include "cefrouterbridge.h"
#include "cefruntimecontext.h"

namespace {

CefRouterBridge* bridgeOf(CefRefPtr<CefBrowser> browser, const CefMessageRouterConfig& config) {
    if (!browser)
        return nullptr;
    CefRefPtr<CefBrowserImpl> impl = CefRuntimeContext::instance().browser(browser->GetIdentifier());
    return impl ? impl->routerBridge(config) : nullptr;
}

} // namespace

int CefMessageRouterRendererSideImpl::GetPendingCount(CefRefPtr<CefBrowser> browser,
                                                      CefRefPtr<CefV8Context>) {
    CefRouterBridge* bridge = bridgeOf(browser, m_config);
    return bridge ? bridge->pendingCount() : 0;
}

void CefMessageRouterRendererSideImpl::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                                        CefRefPtr<CefV8Context>) {
    if (CefRouterBridge* bridge = bridgeOf(browser, m_config))
        bridge->install();
}

void CefMessageRouterRendererSideImpl::OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                         CefRefPtr<CefV8Context>) {
    // The page functions go with the browser's page.
}

bool CefMessageRouterRendererSideImpl::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                                CefRefPtr<CefProcessMessage> message) {
    if (!message)
        return false;
    const QString name = cefqt::qstr(message->GetName());
    if (name != cefqt::qstr(m_config.js_query_function) + QStringLiteral("Msg"))
        return false;
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (args->GetString(0).ToString() != "reply")
        return false;
    CefRouterBridge* bridge = bridgeOf(browser, m_config);
    if (!bridge)
        return true; // the browser is gone; nobody waits for the answer
    bridge->deliverReply(args->GetInt(1), args->GetInt(2), args->GetBool(3), args->GetInt(4),
                         cefqt::qstr(args->GetString(5)), args->GetBool(6));
    return true;
}
