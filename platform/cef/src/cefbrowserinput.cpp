/*
 * Fetches the client's handler anew for each event and passes the event on; without a handler,
 * keys and drags are left to the page.
 */
#include "cefbrowserinput.h"

#include "cefbrowserimpl.h"
#include "cefdragdataimpl.h"

#include <QDragEnterEvent>

bool CefBrowserInput::onPreKeyEvent(const CefKeyEvent& event, QKeyEvent* native) {
    CefRefPtr<CefKeyboardHandler> h = m_browser.GetClient()->GetKeyboardHandler();
    bool shortcut = false;
    return h && h->OnPreKeyEvent(&m_browser, event, native, &shortcut);
}

void CefBrowserInput::onKeyEvent(const CefKeyEvent& event, QKeyEvent* native) {
    if (CefRefPtr<CefKeyboardHandler> h = m_browser.GetClient()->GetKeyboardHandler())
        h->OnKeyEvent(&m_browser, event, native);
}

bool CefBrowserInput::onDragEnter(QDragEnterEvent* event) {
    CefRefPtr<CefDragHandler> h = m_browser.GetClient()->GetDragHandler();
    if (!h)
        return false;
    // Each action is tested on its own, so a drag offering copy and move gives DRAG_OPERATION_COPY
    // | DRAG_OPERATION_MOVE, and one offering none of the three stays DRAG_OPERATION_NONE.
    uint32 mask = DRAG_OPERATION_NONE;
    if (event->possibleActions() & Qt::CopyAction)
        mask |= DRAG_OPERATION_COPY;
    if (event->possibleActions() & Qt::LinkAction)
        mask |= DRAG_OPERATION_LINK;
    if (event->possibleActions() & Qt::MoveAction)
        mask |= DRAG_OPERATION_MOVE;
    CefRefPtr<CefDragData> data = new CefDragDataImpl(event->mimeData());
    return h->OnDragEnter(&m_browser, data, static_cast<cef_drag_operations_mask_t>(mask));
}
