#pragma once

#include "cef_types.h"

#include <QWebEnginePage>

namespace ceftransition {

/**
 * The transition type of a navigation the engine reports. Qt folds every redirect into
 * RedirectNavigation: `serverRedirect` (known from the navigation in flight) tells a
 * server redirect of an accepted navigation from a client redirect (script, refresh).
 */
cef_transition_type_t fromNavigation(QWebEnginePage::NavigationType type, bool isMainFrame,
                                     bool serverRedirect, cef_transition_type_t redirectedFrom);

} // namespace ceftransition
