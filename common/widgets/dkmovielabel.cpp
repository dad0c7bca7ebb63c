#include "dkmovielabel.h"

#include <QPalette>

DkMovieLabel::DkMovieLabel(const QColor& background, QWidget* parent)
    : QLabel(parent) {
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    // Opaque: a frame repaints the label alone, never the parent below it.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, background);
    setPalette(colours);
    setAutoFillBackground(true);
}
