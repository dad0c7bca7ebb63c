#pragma once

#include "cef_base.h"

/** Details of a certificate error. */
class CefSSLInfo : public virtual CefBase {};
