#include "cefruntimepage.h"

#include "cefbrowserimpl.h"

#include <QSet>

namespace {

// Pages of the GUI thread only, like every engine object.
QSet<CefRuntimePage*>& livePages() {
    static QSet<CefRuntimePage*> pages;
    return pages;
}

} // namespace

CefRuntimePage::CefRuntimePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    livePages().insert(this);
}

CefRuntimePage::~CefRuntimePage() {
    livePages().remove(this);
}

void CefRuntimePage::deleteAll() {
    // Deleting a page deletes its child pages too, so take one at a time.
    while (!livePages().isEmpty())
        delete *livePages().begin();
}

bool CefRuntimePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (m_held) {
        if (m_heldUrl.isEmpty() && isMainFrame)
            m_heldUrl = url;
        return false;
    }
    return m_browser ? m_browser->navigation().onNavigation(url, type, isMainFrame) : false;
}

void CefRuntimePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                              int lineNumber, const QString& sourceID) {
    // Never printed: the engine's log stays off; the client may show it.
    if (m_browser)
        m_browser->onConsoleMessage(message, sourceID, lineNumber);
}
