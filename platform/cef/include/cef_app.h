#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_browser_process_handler.h"
#include "cef_command_line.h"
#include "cef_render_process_handler.h"
#include "cef_resource_bundle_handler.h"
#include "cef_scheme.h"

/** The application object handed to the runtime. */
class CefApp : public virtual CefBase {
public:
    /**
     * Before the engine starts; process_type is empty in the browser process. Switches
     * appended to command_line become switches of the engine.
     */
    virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                               CefRefPtr<CefCommandLine> command_line) {}
    virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {}
    virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

/**
 * First call of every process, before a QApplication exists if possible. Returns -1
 * in the browser process: go on with CefInitialize. A command line with a "--type="
 * switch makes this process one of the engine's helper processes (the engine starts
 * this program for them when CefSettings::browser_subprocess_path names it): the
 * engine's helper runs here and its exit code (0 or more) is returned, to end the
 * process with. windows_sandbox_info is unused (pass nullptr).
 */
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info);

/**
 * Starts the runtime on the calling thread, which must be the QApplication's (GUI)
 * thread; that thread becomes TID_UI. A QApplication must exist. False if the runtime
 * cannot start (no QApplication, wrong thread, started already, or libcef.so missing).
 */
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);

/** Closes every browser and stops the runtime. UI thread; nothing when not started. */
void CefShutdown();

#pragma GCC diagnostic pop
