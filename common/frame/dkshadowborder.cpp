#include "dkshadowborder.h"

#include "idkshadowborderresize.h"

#include <QPainter>

namespace {

constexpr int s_layerAlpha[DkShadowBorder::Margin] = {150, 150, 130, 130, 90, 90, 50, 50, 44,
                                                      44,  30,  20,  13,  10, 7,  3,  0};
constexpr int s_firstRoundedLayer = 9;
constexpr qreal s_penWidth = 0.1;

} // namespace

DkShadowBorder::DkShadowBorder(QWidget* target)
    : DkShadowBorderBase(target, Margin) {
    syncGeometry();
}

void DkShadowBorder::onMouseMoved() {
    if (m_listener)
        m_listener->borderResizing();
}

void DkShadowBorder::paintShadow(QPainter& painter, int w, int h) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < Margin; ++i) {
        painter.setPen(layerPen(QColor(0, 0, 0, s_layerAlpha[i]), s_penWidth));
        const QRect layer(Margin - i, Margin - i, w + 2 * i, h + 2 * i);
        if (i < s_firstRoundedLayer)
            painter.drawRect(layer);
        else
            painter.drawRoundedRect(layer, 2, 2);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(layerPen(QColor(145, 150, 167, 150), s_penWidth));
    painter.drawRect(QRect(Margin, Margin, w, h));
}
