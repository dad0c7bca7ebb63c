#include "cefruntimeview.h"

#include "cefbrowserimpl.h"
#include "cefkeymap.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QQuickWidget>
#include <QQuickWindow>

CefRuntimeView::CefRuntimeView(QWidget* parent)
    : QWebEngineView(parent) {}

bool CefRuntimeView::event(QEvent* event) {
    // The engine's input widget appears as a child (and is replaced when the page's
    // renderer changes); every such child is watched for keys.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            child->installEventFilter(this);
            releaseSceneGraphWhenHidden(child);
        }
    }
    return QWebEngineView::event(event);
}

void CefRuntimeView::releaseSceneGraphWhenHidden(QWidget* child) {
    // The input widget draws the page through a scene graph of its own, which by default
    // survives hiding with the last frame's image and texture (page-sized, megabytes each).
    // A browser behind another tab does not need them: they go when it is hidden, and the
    // page draws a fresh frame when it is shown again.
    if (auto* quick = qobject_cast<QQuickWidget*>(child))
        quick->quickWindow()->setPersistentSceneGraph(false);
}

bool CefRuntimeView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || m_redispatching || !m_browser)
        return QWebEngineView::eventFilter(watched, event);

    auto* key = static_cast<QKeyEvent*>(event);
    const cef_key_event_type_t cefType = type == QEvent::KeyPress ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
    const CefKeyEvent cefEvent = cefkeymap::keyEvent(*key, cefType);
    if (m_browser->input().onPreKeyEvent(cefEvent, key))
        return true;

    // The page sees the key first, then the keyboard handler.
    m_redispatching = true;
    QCoreApplication::sendEvent(watched, event);
    m_redispatching = false;
    m_browser->input().onKeyEvent(cefEvent, key);
    if (cefType == KEYEVENT_RAWKEYDOWN && !key->text().isEmpty()) {
        CefKeyEvent charEvent = cefEvent;
        charEvent.type = KEYEVENT_CHAR;
        m_browser->input().onKeyEvent(charEvent, key);
    }
    return true;
}

void CefRuntimeView::contextMenuEvent(QContextMenuEvent* event) {
    if (m_browser)
        m_browser->contextMenu().show(event->globalPos());
}

void CefRuntimeView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_browser && m_browser->input().onDragEnter(event)) {
        event->ignore();
        return;
    }
    QWebEngineView::dragEnterEvent(event);
}
