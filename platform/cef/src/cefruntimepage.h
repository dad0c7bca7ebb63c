#pragma once

#include <QWebEnginePage>

class CefBrowserImpl;

/**
 * The engine page of one browser. Navigation requests and console messages go to the
 * browser's client; while held (a pop-up waiting for its client's decision) every
 * navigation is refused and remembered.
 */
class CefRuntimePage final : public QWebEnginePage {
    Q_OBJECT

public:
    CefRuntimePage(QWebEngineProfile* profile, QObject* parent);
    ~CefRuntimePage() override;

    /** Deletes every page still alive; the profile must outlive its pages. */
    static void deleteAll();

    void setBrowser(CefBrowserImpl* browser) { m_browser = browser; }
    CefBrowserImpl* browser() const { return m_browser; }

    /** Refuse navigations until release(); the first refused URL is kept. */
    void hold() { m_held = true; }
    QUrl release() {
        m_held = false;
        return m_heldUrl;
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    CefBrowserImpl* m_browser = nullptr;
    bool m_held = false;
    QUrl m_heldUrl;
};
