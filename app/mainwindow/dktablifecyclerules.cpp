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

Target limitedTo(Target target, int recommended) {
    if (recommended <= KeepActive)
        return KeepActive;
    return recommended < int(target) ? Target(recommended) : target;
}

bool isMemoryShort(quint64 totalBytes, quint64 availableBytes) {
    if (totalBytes == 0)
        return false; // nothing known
    constexpr quint64 floorBytes = 256ull * 1024 * 1024;
    return availableBytes < totalBytes / 8 || availableBytes < floorBytes;
}

namespace {
constexpr int kFirstProbeMs = 1000;
constexpr int kLongestProbeMs = 30000;
} // namespace

int probeDelayMs(int attempt) {
    if (attempt <= 0)
        return kFirstProbeMs;
    if (attempt >= 5)
        return kLongestProbeMs;
    return qMin(kLongestProbeMs, kFirstProbeMs << attempt);
}

int firstProbeAttempt(int lastAttempt, qint64 msSinceServiceBack) {
    if (msSinceServiceBack < 0 || msSinceServiceBack >= kLongestProbeMs)
        return 0;
    return qMax(0, lastAttempt) + 1;
}

} // namespace DkTabLifecycleRules
