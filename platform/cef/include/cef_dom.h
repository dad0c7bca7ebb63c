#pragma once

#include "cef_base.h"

/** A document node. The runtime does not report focused-node changes. */
class CefDOMNode : public virtual CefBase {};
