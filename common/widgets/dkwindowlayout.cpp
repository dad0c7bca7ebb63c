#include "dkwindowlayout.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWidget>

namespace {

// As Qt does for a widget about to be shown.
void sendPendingMoveAndResize(QWidget* widget) {
    if (widget->testAttribute(Qt::WA_PendingMoveEvent)) {
        QMoveEvent move(widget->pos(), widget->pos());
        QCoreApplication::sendEvent(widget, &move);
        widget->setAttribute(Qt::WA_PendingMoveEvent, false);
    }
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resize(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resize);
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
}

void layOutTree(QWidget* widget) {
    sendPendingMoveAndResize(widget);
    if (QLayout* layout = widget->layout()) {
        // A layout done before the hidden window was given its size is not done again by
        // activate() alone: the window's resize reached no one.
        layout->invalidate();
        layout->activate();
    }
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        if (childWidget && !childWidget->isWindow())
            layOutTree(childWidget);
    }
}

} // namespace

namespace DkWindowLayout {

void layOutIfHidden(QWidget* widget) {
    if (QWidget* window = widget ? widget->window() : nullptr; window && !window->isVisible())
        layOutTree(window);
}

} // namespace DkWindowLayout
