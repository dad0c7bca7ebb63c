#include "dktablifecyclerules.h"

#include <QByteArray>

namespace DkTabLifecycleRules {

int freezeSecondsFrom(const QByteArray& preference) {
    bool ok = false;
    const int seconds = preference.trimmed().toInt(&ok);
    if (!ok || seconds < 0 || seconds > 24 * 60 * 60)
        return DefaultFreezeSeconds;
    return seconds;
}

Target targetFor(int mode, bool isCurrent, qint64 backgroundMs, qint64 freezeAfterMs, bool memoryShort) {
    if (mode != 2 || isCurrent || freezeAfterMs <= 0 || backgroundMs < freezeAfterMs)
        return KeepActive;
    return memoryShort ? Discard : Freeze;
}

bool isMemoryShort(quint64 totalBytes, quint64 availableBytes) {
    if (totalBytes == 0)
        return false; // nothing known
    constexpr quint64 floorBytes = 256ull * 1024 * 1024;
    return availableBytes < totalBytes / 8 || availableBytes < floorBytes;
}

int probeDelayMs(int attempt) {
    constexpr int firstMs = 1000;
    constexpr int maxMs = 30000;
    if (attempt <= 0)
        return firstMs;
    if (attempt >= 5)
        return maxMs;
    return qMin(maxMs, firstMs << attempt);
}

} // namespace DkTabLifecycleRules
