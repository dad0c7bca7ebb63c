#pragma once

#include <QByteArray>
#include <QtGlobal>

/**
 * When a tab's browser may save memory, and how often a tab that shows the error page
 * asks whether the service is back. Pure functions, thread-safe.
 */
namespace DkTabLifecycleRules {

/** The preference that holds the seconds a document tab stays in the background before it is frozen. */
constexpr const char* FreezeSecondsKey = "tabFreezeSeconds";
constexpr int DefaultFreezeSeconds = 300;

/** What a tab's browser should be: the same numbers as ICefZEBCloud::LifecycleState. */
enum Target { KeepActive = 0, Freeze = 1, Discard = 2 };

/**
 * The seconds of the preference text: a whole number from 1 to 86400, or 0 for "never";
 * anything else gives the default.
 */
int freezeSecondsFrom(const QByteArray& preference);

/**
 * Only a document tab (mode 2) that is not the current tab and has been in the background
 * for at least freezeAfterMs (> 0) is frozen; when memory is short it is discarded instead.
 * The home tab, page tabs and the current tab always stay active.
 */
Target targetFor(int mode, bool isCurrent, qint64 backgroundMs, qint64 freezeAfterMs, bool memoryShort);

/**
 * target, but never deeper than the engine's recommended state (the same numbers): a page
 * with form input or an unload handler is frozen at most, one that must keep running
 * (shown, playing sound) stays active.
 */
Target limitedTo(Target target, int recommended);

/** Memory is short when less than an eighth of it, or less than 256 MiB, is available. */
bool isMemoryShort(quint64 totalBytes, quint64 availableBytes);

/**
 * Milliseconds before the attempt-th probe (0 for the first) while an error page is shown:
 * 1 s, doubled after every miss, at most 30 s.
 */
int probeDelayMs(int attempt);

/**
 * The attempt a watch starts at when the first error page appears. After the service last
 * answered (msSinceServiceBack, -1 when it never did) an error page that comes back within the
 * longest delay (its own host still down, say) goes on from the attempt after lastAttempt;
 * otherwise the back-off starts again at 0.
 */
int firstProbeAttempt(int lastAttempt, qint64 msSinceServiceBack);

} // namespace DkTabLifecycleRules
