#include "dkzoomlevels.h"

#include <array>

namespace DkZoomLevels {

namespace {

constexpr std::array<int, 17> Steps = {25,  33,  50,  67,  75,  80,  90,  100, 110,
                                       125, 150, 175, 200, 250, 300, 400, 500};

} // namespace

int zoomIn(int percent) {
    for (int step : Steps) {
        if (step > percent)
            return step;
    }
    return Maximum;
}

int zoomOut(int percent) {
    for (auto it = Steps.rbegin(); it != Steps.rend(); ++it) {
        if (*it < percent)
            return *it;
    }
    return Minimum;
}

QByteArray preferenceKey(DkTabKind kind) {
    return "zoomPercent." + QByteArray::number(int(kind));
}

int fromPreference(const QByteArray& text) {
    bool ok = false;
    const int percent = text.trimmed().toInt(&ok);
    return ok && percent >= Minimum && percent <= Maximum ? percent : Default;
}

} // namespace DkZoomLevels
