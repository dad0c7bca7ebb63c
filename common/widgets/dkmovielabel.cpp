#include "dkmovielabel.h"

#include <QGuiApplication>
#include <QPainter>

DkMovieLabel::DkMovieLabel(const QColor& background, QWidget* parent)
    : QLabel(parent) {
    // Not on Wayland: Qt's Wayland platform crashes making such a child native inside the
    // browser's window (QWindow::setFlags while the view's widget is added).
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
    }
    // Opaque: a frame repaints the label alone, never the parent below it. The label fills
    // its background itself: an ancestor's style sheet with a background turns Qt's own
    // filling (autoFillBackground) off.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = background;
}

void DkMovieLabel::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(rect(), m_background);
    QLabel::paintEvent(event);
}
