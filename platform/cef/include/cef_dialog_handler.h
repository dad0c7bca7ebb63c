#pragma once

#include "cef_base.h"

/** File dialogs. The runtime never asks for one: the engine's own dialogs apply. */
class CefDialogHandler : public virtual CefBase {};
