// CefBrowserHost: hiding, the page lifecycle and leaving full screen, mapped onto the
// engine page's own visibility, QWebEnginePage::LifecycleState and its recommendedState.

#include "cefbrowserimpl.h"
#include "cefruntimepage.h"
#include "cefruntimeview.h"
#include "ceftaskthreads.h"

#include <QWebEnginePage>

namespace {

using Qt6State = QWebEnginePage::LifecycleState;

Qt6State toEngine(cef_lifecycle_state_t state) {
    switch (state) {
    case LIFECYCLE_STATE_FROZEN:
        return Qt6State::Frozen;
    case LIFECYCLE_STATE_DISCARDED:
        return Qt6State::Discarded;
    case LIFECYCLE_STATE_ACTIVE:
        break;
    }
    return Qt6State::Active;
}

cef_lifecycle_state_t fromEngine(Qt6State state) {
    switch (state) {
    case Qt6State::Frozen:
        return LIFECYCLE_STATE_FROZEN;
    case Qt6State::Discarded:
        return LIFECYCLE_STATE_DISCARDED;
    case Qt6State::Active:
        break;
    }
    return LIFECYCLE_STATE_ACTIVE;
}

} // namespace

void CefBrowserImpl::WasHidden(bool hidden) {
    onUiThread([this, hidden, self = CefRefPtr<CefBrowserImpl>(this)]() {
        if (!m_page)
            return;
        // The engine also hides a page whose widget is not visible; the host's word only
        // adds to that. Showing a frozen or discarded page makes the engine wake it.
        const bool widgetVisible = !m_view || m_view->isVisible();
        m_page->setVisible(!hidden && widgetVisible);
    });
}

bool CefBrowserImpl::SetLifecycleState(cef_lifecycle_state_t state) {
    if (!CefTaskThreads::onUi() || !m_page)
        return false;
    const Qt6State target = toEngine(state);
    if (target != Qt6State::Active && m_page->isVisible())
        return false;
    if (m_page->lifecycleState() != target)
        m_page->setLifecycleState(target);
    return m_page->lifecycleState() == target;
}

cef_lifecycle_state_t CefBrowserImpl::GetLifecycleState() {
    if (!CefTaskThreads::onUi() || !m_page)
        return LIFECYCLE_STATE_ACTIVE;
    return fromEngine(m_page->lifecycleState());
}

cef_lifecycle_state_t CefBrowserImpl::GetRecommendedLifecycleState() {
    if (!CefTaskThreads::onUi() || !m_page)
        return LIFECYCLE_STATE_ACTIVE;
    return fromEngine(m_page->recommendedState());
}

void CefBrowserImpl::ExitFullscreen(bool) {
    onUiThread([this, self = CefRefPtr<CefBrowserImpl>(this)]() {
        if (m_page)
            m_page->triggerAction(QWebEnginePage::ExitFullScreen);
    });
}
