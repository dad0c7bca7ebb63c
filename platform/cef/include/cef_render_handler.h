#pragma once

#include "cef_base.h"

/** Off-screen painting. The runtime never asks for one: browsers are always windowed. */
class CefRenderHandler : public virtual CefBase {};
