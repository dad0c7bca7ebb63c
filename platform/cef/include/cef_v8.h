#pragma once

#include "cef_base.h"

class CefBrowser;
class CefFrame;

/**
 * The script context of a browser's pages. The runtime hands one to
 * CefRenderProcessHandler::OnContextCreated when a browser is created: it stands for
 * the script world of every frame of that browser, from each document's creation
 * (main frame and subframes, whatever their origin).
 */
class CefV8Context : public virtual CefBase {
public:
    virtual bool IsValid() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual CefRefPtr<CefFrame> GetFrame() = 0;
    virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
};

/** An uncaught script exception. The runtime does not report uncaught exceptions. */
class CefV8Exception : public virtual CefBase {
public:
    virtual CefString GetMessage() = 0;
    virtual int GetLineNumber() = 0;
};

/** A script stack trace. The runtime does not report uncaught exceptions. */
class CefV8StackTrace : public virtual CefBase {
public:
    virtual int GetFrameCount() = 0;
};
