#include "cefbrowserfind.h"

#include "cefbrowserimpl.h"
#include "cefruntimepage.h"

#include <QWebEngineFindTextResult>

void CefBrowserFind::find(const QString& text, bool forward, bool matchCase, bool findNext) {
    CefRuntimePage* page = m_browser.page();
    // The engine goes on to the next match whenever it is given the text it searched last;
    // a fresh search of that text starts again from the top.
    if (!findNext && text == m_text)
        page->findText(QString());
    m_text = text;
    QWebEnginePage::FindFlags flags;
    if (!forward)
        flags |= QWebEnginePage::FindBackward;
    if (matchCase)
        flags |= QWebEnginePage::FindCaseSensitively;
    const int identifier = ++m_identifier;
    CefRefPtr<CefBrowserImpl> self(&m_browser);
    page->findText(text, flags, [this, self, identifier](const QWebEngineFindTextResult& result) {
        report(identifier, result.numberOfMatches(), result.activeMatch());
    });
}

void CefBrowserFind::stop() {
    // The engine keeps the selection of the last match either way.
    m_text.clear();
    m_browser.page()->findText(QString());
}

void CefBrowserFind::report(int identifier, int count, int activeMatch) {
    if (m_browser.isClosed() || !m_browser.GetClient())
        return;
    if (CefRefPtr<CefFindHandler> h = m_browser.GetClient()->GetFindHandler())
        h->OnFindResult(&m_browser, identifier, count, CefRect(), count > 0 ? activeMatch : 0, true);
}
