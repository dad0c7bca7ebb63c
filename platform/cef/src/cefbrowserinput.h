#pragma once

#include "cef_types.h"

class CefBrowserImpl;
class QDragEnterEvent;
class QKeyEvent;

/**
 * The keys and drags a browser's widget receives, given to the client's keyboard and
 * drag handlers. UI thread only.
 */
class CefBrowserInput final {
public:
    explicit CefBrowserInput(CefBrowserImpl& browser)
        : m_browser(browser) {}

    /** True when the keyboard handler has taken the key before the page sees it. */
    bool onPreKeyEvent(const CefKeyEvent& event, QKeyEvent* native);
    void onKeyEvent(const CefKeyEvent& event, QKeyEvent* native);
    /** True when the drag handler refuses the drag. */
    bool onDragEnter(QDragEnterEvent* event);

private:
    CefBrowserImpl& m_browser;
};
