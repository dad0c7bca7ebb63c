#pragma once

#include "cef_base.h"

/** Downloads. The runtime never asks for one: downloads requested by pages are refused. */
class CefDownloadHandler : public virtual CefBase {};
