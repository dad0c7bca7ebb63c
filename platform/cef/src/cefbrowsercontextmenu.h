#pragma once

class CefBrowserImpl;
class QPoint;

/**
 * The context menu of a browser's page: the engine's own entries, as a model with CEF's
 * command ids, go through the context-menu handler, which may change them, run them or
 * show the menu itself; otherwise the runtime shows what the model holds. UI thread only.
 */
class CefBrowserContextMenu final {
public:
    explicit CefBrowserContextMenu(CefBrowserImpl& browser)
        : m_browser(browser) {}

    void show(const QPoint& globalPos);

private:
    CefBrowserImpl& m_browser;
};
