#pragma once

#include "cef_base.h"

/** A browser's request context. The runtime has one context per process, made from CefSettings; pass none. */
class CefRequestContext : public virtual CefBase {};
