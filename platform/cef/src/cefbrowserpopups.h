#pragma once

class CefBrowserImpl;
class QWebEngineNewWindowRequest;

/**
 * The windows one browser's page opens: each a browser of its own once the client's
 * life-span handler has allowed it, with the client, settings and window that handler
 * chose. UI thread only.
 */
class CefBrowserPopups final {
public:
    explicit CefBrowserPopups(CefBrowserImpl& opener)
        : m_opener(opener) {}

    void onNewWindow(QWebEngineNewWindowRequest& request);

private:
    CefBrowserImpl& m_opener;
};
