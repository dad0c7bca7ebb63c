#include "dkdisplayscale.h"

#include <QGuiApplication>
#include <QScreen>
#include <atomic>

namespace DkAllCommon {

namespace {

std::atomic<double> s_override{0.0};

} // namespace

qreal scaleFactor() {
    const double fixed = s_override.load();
    if (fixed > 0.0)
        return fixed;
    if (!qGuiApp)
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() / 96.0 : 1.0;
}

void setScaleFactorOverride(qreal factor) {
    s_override.store(factor > 0.0 ? factor : 0.0);
}

qreal dpiScaled(qreal value) {
    return value * scaleFactor();
}

QSize dpiScaled(int width, int height) {
    return QSize(int(dpiScaled(qreal(width))), int(dpiScaled(qreal(height))));
}

QRect dpiScaled(int x, int y, int width, int height) {
    return QRect(int(dpiScaled(qreal(x))), int(dpiScaled(qreal(y))), int(dpiScaled(qreal(width))),
                 int(dpiScaled(qreal(height))));
}

QMargins dpiScaledMargins(int left, int top, int right, int bottom) {
    return QMargins(int(dpiScaled(qreal(left))), int(dpiScaled(qreal(top))), int(dpiScaled(qreal(right))),
                    int(dpiScaled(qreal(bottom))));
}

QString fontStyleSheet(int pixelSize, unsigned rgb) {
    return QStringLiteral("font-family:微软雅黑; color:#%1;font-size:%2px")
        .arg(rgb, 4, 16, QLatin1Char('0'))
        .arg(dpiScaled(qreal(pixelSize)), 0, 'g');
}

bool isDoubleScale() {
    return dpiScaled(1.0) > 1.99;
}

} // namespace DkAllCommon
