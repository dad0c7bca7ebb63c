#pragma once

#include "cef_types.h"

class QWebEngineSettings;

namespace cefbrowsersettings {

/**
 * A browser's engine settings: what every browser has (scripts may open windows and ask
 * for full screen, no engine error pages, unknown schemes refused), then what
 * `settings` sets; STATE_DEFAULT leaves the engine's own value.
 */
void apply(QWebEngineSettings* target, const CefBrowserSettings& settings);

} // namespace cefbrowsersettings
