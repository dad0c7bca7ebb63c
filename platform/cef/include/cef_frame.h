#pragma once

#include "cef_base.h"

class CefBrowser;

/**
 * A frame of a browser's page. The main frame supports every operation. A subframe is
 * known from the page-side router (it learns the frame when it first sends a query or
 * finishes loading): its origin comes from the engine and its URL is the frame's own,
 * accepted only when it lies in that origin. Script and navigation in subframes are
 * refused (logged, no effect) since the engine gives no way to address them.
 */
class CefFrame : public virtual CefBase {
public:
    virtual bool IsValid() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual void Delete() = 0;
    virtual void SelectAll() = 0;
    virtual void ViewSource() = 0;
    virtual void LoadURL(const CefString& url) = 0;
    /** Shows `string_val` as an HTML document whose URL is `url`. */
    virtual void LoadString(const CefString& string_val, const CefString& url) = 0;
    /** Runs `code` in the page's main script world; script_url and start_line are for messages only. */
    virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
    virtual bool IsMain() = 0;
    virtual bool IsFocused() = 0;
    virtual CefString GetName() = 0;
    virtual int64 GetIdentifier() = 0;
    virtual CefRefPtr<CefFrame> GetParent() = 0;
    /** The frame's current URL as the engine reports it. */
    virtual CefString GetURL() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};
