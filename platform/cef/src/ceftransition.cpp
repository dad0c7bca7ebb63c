/*
 * Translates the engine's navigation type into a CEF transition value: a base type, plus a
 * qualifier flag for history moves and redirects.
 */
#include "ceftransition.h"

namespace ceftransition {

cef_transition_type_t fromNavigation(QWebEnginePage::NavigationType type, bool isMainFrame,
                                     bool serverRedirect, cef_transition_type_t redirectedFrom) {
    uint32 t = TT_LINK;
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        t = isMainFrame ? TT_LINK : TT_MANUAL_SUBFRAME;
        break;
    case QWebEnginePage::NavigationTypeTyped:
        t = TT_EXPLICIT;
        break;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        t = TT_FORM_SUBMIT;
        break;
    case QWebEnginePage::NavigationTypeBackForward:
        t = TT_EXPLICIT | TT_FORWARD_BACK_FLAG;
        break;
    case QWebEnginePage::NavigationTypeReload:
        t = TT_RELOAD;
        break;
    case QWebEnginePage::NavigationTypeRedirect:
        // A server redirect keeps the type of the navigation it continues, so a redirected form
        // gives TT_FORM_SUBMIT with TT_SERVER_REDIRECT_FLAG. A client redirect counts as a new
        // link and ignores redirectedFrom.
        t = serverRedirect ? (static_cast<uint32>(redirectedFrom) | TT_SERVER_REDIRECT_FLAG)
                           : (static_cast<uint32>(TT_LINK) | TT_CLIENT_REDIRECT_FLAG);
        break;
    case QWebEnginePage::NavigationTypeOther:
    default:
        t = isMainFrame ? TT_LINK : TT_AUTO_SUBFRAME;
        break;
    }
    return static_cast<cef_transition_type_t>(t);
}

} // namespace ceftransition
