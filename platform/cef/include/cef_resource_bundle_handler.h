#pragma once

#include "cef_base.h"

/** Localised strings and resources of the engine. The engine here has no resource bundle to override; the
 * runtime never asks for one. */
class CefResourceBundleHandler : public virtual CefBase {};
