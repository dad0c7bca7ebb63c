#include "dkmasklabel.h"

#include <QPainter>
#include <QPainterPath>

DkMaskLabel::DkMaskLabel(QWidget* parent)
    : DkClickLabel(parent) {}

void DkMaskLabel::paintEvent(QPaintEvent* event) {
    const QPixmap picture = pixmap();
    if (picture.isNull()) {
        DkClickLabel::paintEvent(event);
        return;
    }
    const int d = qMin(width(), height());
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, d, d));
    painter.setClipPath(circle);
    painter.drawPixmap(QRect(0, 0, width(), height()),
                       picture.scaled(d, d, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
