#pragma once

#include <QRect>
#include <QString>

/** Pure rules of the main window, kept apart from the widgets that apply them. */
namespace DkMainBrowserRules {

/** "<origin>/?from=loft&v=<version>&channel=<channel>". */
QString homeUrl(const QString& driveOrigin, const QString& version, const QString& channel);
/** "<origin>/usercenter/apps?hide=logout". */
QString accountUrl(const QString& accountOrigin);

/**
 * Geometry of a window's first show on screen: at most 1200 x 930 (times scale, the value
 * of dpiScaled(1)) and at most 85% of the screen each way, centred.
 */
QRect firstShowGeometry(const QRect& screen, qreal scale);

/**
 * The strip index to activate after the current tab's item, formerly at index removed, has
 * gone and countAfter items are left: its left neighbour, or the new first item when it was
 * the first. -1 when nothing is to be activated (no item was removed, or none is left).
 */
int indexAfterClosingCurrent(int removed, int countAfter);

} // namespace DkMainBrowserRules
