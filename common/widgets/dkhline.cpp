#include "dkhline.h"

DkHLine::DkHLine(unsigned rgb)
    : QWidget(nullptr) {
    setStyleSheet(QStringLiteral("background : #%1;").arg(rgb, 4, 16, QLatin1Char('0')));
}
