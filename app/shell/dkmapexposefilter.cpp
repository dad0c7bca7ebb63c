#include "dkmapexposefilter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <xcb/xcb.h>

void DkMapExposeFilter::installOnX11() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    static QPointer<DkMapExposeFilter> filter;
    if (filter)
        return;
    filter = new DkMapExposeFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installNativeEventFilter(filter);
}

namespace {

// Pop-ups (menus, tips) and translucent windows (menus, shadow borders) keep Qt's own
// expose: left to the server's, a menu opened for the first time showed only its last
// button over a black band, and its shadow stayed black where it was not painted, until
// the pointer moved over them.
bool keepsToTheServer(const QWindow* window) {
    const Qt::WindowType type = window->type();
    return type != Qt::Popup && type != Qt::ToolTip && !window->format().hasAlpha();
}

} // namespace

// Only a window just mapped is watched, until its next expose.
void DkMapExposeFilter::watch(quint32 id) {
    const QList<QWindow*> windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) {
        if (window->handle() && quint32(window->winId()) == id) {
            if (!keepsToTheServer(window))
                return;
            m_mapped.insert(id);
            window->installEventFilter(this);
            return;
        }
    }
}

bool DkMapExposeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_MAP_NOTIFY: {
        const auto* map = static_cast<const xcb_map_notify_event_t*>(message);
        if (map->event == map->window)
            watch(map->window);
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* unmap = static_cast<const xcb_unmap_notify_event_t*>(message);
        m_mapped.remove(unmap->window);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        m_mapped.remove(destroyed->window);
        break;
    }
    default:
        break;
    }
    return false;
}

bool DkMapExposeFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Expose)
        return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window)
        return false;
    window->removeEventFilter(this);
    // The first expose after a MapNotify is Qt's own: dropped (unless the window was unmapped
    // again in between).
    return window->handle() && m_mapped.remove(quint32(window->winId()));
}
