#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_frame.h"
#include "cef_menu_model.h"

/** Where and on what a context menu was asked for. */
class CefContextMenuParams : public virtual CefBase {
public:
    using TypeFlags = cef_context_menu_type_flags_t;

    virtual int GetXCoord() = 0;
    virtual int GetYCoord() = 0;
    virtual TypeFlags GetTypeFlags() = 0;
    virtual CefString GetLinkUrl() = 0;
    virtual CefString GetUnfilteredLinkUrl() = 0;
    virtual CefString GetSourceUrl() = 0;
    virtual bool HasImageContents() = 0;
    virtual CefString GetPageUrl() = 0;
    virtual CefString GetFrameUrl() = 0;
    virtual CefString GetSelectionText() = 0;
    virtual bool IsEditable() = 0;
};

class CefRunContextMenuCallback : public virtual CefBase {
public:
    virtual void Continue(int command_id, cef_event_flags_t event_flags) = 0;
    virtual void Cancel() = 0;
};

/** Context menus. UI thread. */
class CefContextMenuHandler : public virtual CefBase {
public:
    using EventFlags = cef_event_flags_t;

    /** The menu is about to be shown with `model`'s entries; emptying the model shows none. */
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {}
    /** Return true to show the menu yourself and answer through callback. */
    virtual bool RunContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model,
                                CefRefPtr<CefRunContextMenuCallback> callback) {
        return false;
    }
    /** An entry was chosen; return true if handled, false runs the engine's action for it. */
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefContextMenuParams> params, int command_id,
                                      EventFlags event_flags) {
        return false;
    }
    virtual void OnContextMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {}
};

#pragma GCC diagnostic pop
