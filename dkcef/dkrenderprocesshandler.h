#pragma once

#include "cef_render_process_handler.h"
#include "wrapper/cef_message_router.h"

namespace DkCef {

/** The page side of the message router: installs "cefQuery" and "cefQueryCancel" in every frame. */
class DkRenderProcessHandler final : public CefRenderProcessHandler {
public:
    DkRenderProcessHandler();

    // CefRenderProcessHandler
    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

private:
    CefRefPtr<CefMessageRouterRendererSide> m_router;

    IMPLEMENT_REFCOUNTING(DkRenderProcessHandler);
};

} // namespace DkCef
