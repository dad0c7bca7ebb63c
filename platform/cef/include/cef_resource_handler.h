#pragma once

#include "cef_base.h"

/** A custom response source. Returned handlers are not used by the runtime: every request goes to the
 * network. */
class CefResourceHandler : public virtual CefBase {};
