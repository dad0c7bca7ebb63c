#pragma once

#include "cef_base.h"

/** Printing. The runtime never asks for one: printing keeps the engine's behaviour. */
class CefPrintHandler : public virtual CefBase {};
