#pragma once

#include "cef_base.h"

/** Geolocation permission. The runtime never asks for one: every permission request is refused. */
class CefGeolocationHandler : public virtual CefBase {};
