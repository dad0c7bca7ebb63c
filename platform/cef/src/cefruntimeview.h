#pragma once

#include <QWebEngineView>

class CefBrowserImpl;

/**
 * The widget of one browser: keys of its page go through the keyboard handler
 * (an event filter on the widget that receives them), drags through the drag handler
 * and context menus through the context-menu handler.
 */
class CefRuntimeView final : public QWebEngineView {
    Q_OBJECT

public:
    explicit CefRuntimeView(QWidget* parent);

    void setBrowser(CefBrowserImpl* browser) { m_browser = browser; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    static void releaseSceneGraphWhenHidden(QWidget* child);

    CefBrowserImpl* m_browser = nullptr;
    bool m_redispatching = false;
};
