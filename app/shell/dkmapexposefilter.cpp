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
    QCoreApplication::instance()->installEventFilter(filter);
}

bool DkMapExposeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_MAP_NOTIFY: {
        const auto* map = static_cast<const xcb_map_notify_event_t*>(message);
        if (map->event == map->window)
            m_mapped.insert(map->window);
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
    if (event->type() != QEvent::Expose || m_mapped.isEmpty())
        return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !window->handle())
        return false;
    // The first expose after a MapNotify is Qt's own: dropped.
    return m_mapped.remove(quint32(window->winId()));
}
