#pragma once

#include "cef_base.h"

/** Focus notifications. The runtime never asks for one. */
class CefFocusHandler : public virtual CefBase {};
