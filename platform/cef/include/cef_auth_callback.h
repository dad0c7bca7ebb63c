#pragma once

#include "cef_base.h"

/** Answers a credentials request. Only an answer given before GetAuthCredentials returns is used. */
class CefAuthCallback : public virtual CefBase {
public:
    virtual void Continue(const CefString& username, const CefString& password) = 0;
    virtual void Cancel() = 0;
};
