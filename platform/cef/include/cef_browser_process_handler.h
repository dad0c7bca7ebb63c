#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_command_line.h"
#include "cef_print_handler.h"
#include "cef_values.h"

/** Browser-side events of the runtime. UI thread. */
class CefBrowserProcessHandler : public virtual CefBase {
public:
    /** The runtime has started (end of CefInitialize). */
    virtual void OnContextInitialized() {}
    /** Not called: the engine starts its own helper processes. */
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {}
    /** Before the page side starts; what goes into extra_info reaches OnRenderThreadCreated. */
    virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {}
    virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
};

#pragma GCC diagnostic pop
