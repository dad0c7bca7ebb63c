#pragma once

#include "cef_base.h"

/** Find-in-page results. The runtime never asks for one. */
class CefFindHandler : public virtual CefBase {};
