#pragma once

#include "cef_base.h"

/** A response's status line. The runtime does not hand responses to callbacks. */
class CefResponse : public virtual CefBase {
public:
    virtual int GetStatus() = 0;
    virtual CefString GetStatusText() = 0;
    virtual CefString GetMimeType() = 0;
};
