#include "dkclicklabel.h"

#include <QMouseEvent>

DkClickLabel::DkClickLabel(QWidget* parent)
    : QLabel(parent) {}

void DkClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
