#include "dkroundshadowborder.h"

#include <QPainter>

namespace {

constexpr int s_layerAlpha[DkRoundShadowBorder::Margin] = {60, 60, 60, 40, 40, 20, 20, 20, 10, 10,
                                                           10, 5,  5,  5,  2,  2,  1,  1,  1,  0};
constexpr qreal s_penWidth = 0.2;

} // namespace

DkRoundShadowBorder::DkRoundShadowBorder(QWidget* target)
    : DkShadowBorderBase(target, Margin) {
    syncGeometry();
}

void DkRoundShadowBorder::paintShadow(QPainter& painter, int w, int h) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < Margin; ++i) {
        painter.setPen(layerPen(QColor(0, 0, 0, s_layerAlpha[i]), s_penWidth));
        painter.drawRoundedRect(QRect(Margin - i, Margin - i, w + 2 * i, h + 2 * i), 1, 1);
    }
    painter.setPen(layerPen(QColor(145, 150, 167, 150), s_penWidth));
    painter.drawRoundedRect(QRect(Margin, Margin, w, h), 1, 1);
}
