#include "dkmovielabel.h"

#include <QGuiApplication>
#include <QPalette>

DkMovieLabel::DkMovieLabel(const QColor& background, QWidget* parent)
    : QLabel(parent) {
    // Not on Wayland: Qt's Wayland platform crashes making such a child native inside the
    // browser's window (QWindow::setFlags while the view's widget is added).
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
    }
    // Opaque: a frame repaints the label alone, never the parent below it.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, background);
    setPalette(colours);
    setAutoFillBackground(true);
}
