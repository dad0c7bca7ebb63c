#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

/**
 * Lengths are written for 96 dpi and scaled to the display: the factor is the logical
 * DPI of the primary screen divided by 96 (1.0 before a screen is known). Results of
 * the size, rectangle and margin forms are truncated toward zero.
 */
namespace DkAllCommon {

qreal scaleFactor();

/** Fixes the factor (tests, screenshots); 0 returns to the screen's factor. */
void setScaleFactorOverride(qreal factor);

qreal dpiScaled(qreal value);
QSize dpiScaled(int width, int height);
QRect dpiScaled(int x, int y, int width, int height);
QMargins dpiScaledMargins(int left, int top, int right, int bottom);

/** "font-family:微软雅黑; color:#<rgb>;font-size:<scaled size>px". */
QString fontStyleSheet(int pixelSize, unsigned rgb);

/** True when the double-scale pictures are used (factor above 1.99). */
bool isDoubleScale();

} // namespace DkAllCommon
