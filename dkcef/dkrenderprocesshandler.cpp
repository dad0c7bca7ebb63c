#include "dkrenderprocesshandler.h"

namespace DkCef {

DkRenderProcessHandler::DkRenderProcessHandler()
    : m_router(CefMessageRouterRendererSide::Create(CefMessageRouterConfig())) {}

void DkRenderProcessHandler::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                              CefRefPtr<CefV8Context> context) {
    if (m_router)
        m_router->OnContextCreated(browser, frame, context);
}

void DkRenderProcessHandler::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               CefRefPtr<CefV8Context> context) {
    if (m_router)
        m_router->OnContextReleased(browser, frame, context);
}

bool DkRenderProcessHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                      CefProcessId source_process,
                                                      CefRefPtr<CefProcessMessage> message) {
    return m_router && m_router->OnProcessMessageReceived(browser, source_process, message);
}

} // namespace DkCef
