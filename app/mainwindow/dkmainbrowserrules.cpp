#include "dkmainbrowserrules.h"

#include <algorithm>

namespace DkMainBrowserRules {

QString homeUrl(const QString& driveOrigin, const QString& version, const QString& channel) {
    return QStringLiteral("%1/?from=loft&v=%2&channel=%3").arg(driveOrigin, version, channel);
}

QString accountUrl(const QString& accountOrigin) {
    return accountOrigin + QStringLiteral("/usercenter/apps?hide=logout");
}

QRect firstShowGeometry(const QRect& screen, qreal scale) {
    const int sw = screen.width();
    const int sh = screen.height();
    // Single precision, as the sizes have always been computed: 0.85 x 1080 is exactly 918.
    const int width = int(std::min(float(1200 * scale), 0.85f * float(sw)));
    const int height = int(std::min(float(930 * scale), 0.85f * float(sh)));
    const int x = screen.left() + (sw - width) / 2;
    const int y = screen.top() + (sh - height) / 2;
    return QRect(x, y, width, height);
}

int indexAfterClosingCurrent(int removed, int countAfter) {
    if (removed == 0)
        return countAfter > 0 ? 0 : -1;
    if (removed > 0 && removed <= countAfter)
        return removed - 1;
    return -1;
}

} // namespace DkMainBrowserRules
