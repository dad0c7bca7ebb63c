#pragma once

#include "cef_app.h"

namespace DkCef {

class DkRenderProcessHandler;

/** The application object handed to the runtime. */
class DkCefApp final : public CefApp, public CefBrowserProcessHandler {
public:
    DkCefApp();
    ~DkCefApp() override;

    // CefApp
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override;
    /** The engine's proxy switches: the choice DkCore's requests follow too. */
    void OnBeforeCommandLineProcessing(const CefString& process_type,
                                       CefRefPtr<CefCommandLine> command_line) override;

private:
    CefRefPtr<DkRenderProcessHandler> m_renderProcessHandler;

    IMPLEMENT_REFCOUNTING(DkCefApp);
};

} // namespace DkCef
