#pragma once

#include "cef_base.h"

/** Script dialogs (alert, confirm, prompt). The runtime never asks for one: the engine's own dialogs apply.
 */
class CefJSDialogHandler : public virtual CefBase {};
