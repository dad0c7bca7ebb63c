#pragma once

#include "cef_base.h"

/** A unit of work run on one of the runtime's threads. */
class CefTask : public virtual CefBase {
public:
    virtual void Execute() = 0;
};

/**
 * True on the thread that `threadId` names. TID_UI (and TID_RENDERER, as the page side
 * runs in this process) is the thread of the QApplication, the GUI thread.
 */
bool CefCurrentlyOn(CefThreadId threadId);

/** Queues `task` on the thread `threadId` names; callable from any thread. False if it cannot run. */
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delay_ms);
