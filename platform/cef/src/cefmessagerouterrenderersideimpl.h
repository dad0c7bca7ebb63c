#pragma once

#include "wrapper/cef_message_router.h"

/** The renderer side of the message router: puts the page functions in place, takes answers to them. */
class CefMessageRouterRendererSideImpl final : public CefMessageRouterRendererSide {
public:
    explicit CefMessageRouterRendererSideImpl(const CefMessageRouterConfig& config)
        : m_config(config) {}

    int GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) override;
    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

private:
    const CefMessageRouterConfig m_config;
    IMPLEMENT_REFCOUNTING(CefMessageRouterRendererSideImpl);
};
