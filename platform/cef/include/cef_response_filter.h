#pragma once

#include "cef_base.h"

/** A response body filter. Returned filters are not used by the runtime. */
class CefResponseFilter : public virtual CefBase {};
