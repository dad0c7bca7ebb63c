#include "cefruntimepage.h"

#include "cefbrowserimpl.h"

CefRuntimePage::CefRuntimePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

bool CefRuntimePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (m_held) {
        if (m_heldUrl.isEmpty() && isMainFrame)
            m_heldUrl = url;
        return false;
    }
    return m_browser ? m_browser->onNavigation(url, type, isMainFrame) : false;
}

void CefRuntimePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                              int lineNumber, const QString& sourceID) {
    // Never printed: the engine's log stays off; the client may show it.
    if (m_browser)
        m_browser->onConsoleMessage(message, sourceID, lineNumber);
}
