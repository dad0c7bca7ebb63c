#pragma once

#include "cef_base.h"

/** A continuation handed to a callback that may answer later. */
class CefCallback : public virtual CefBase {
public:
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

/** Called once when an asynchronous operation has finished. */
class CefCompletionCallback : public virtual CefBase {
public:
    virtual void OnComplete() = 0;
};
