#include "dkwindowlayout.h"

#include <QLayout>
#include <QWidget>

namespace {

void layOutTree(QWidget* widget) {
    if (QLayout* layout = widget->layout())
        layout->activate();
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
