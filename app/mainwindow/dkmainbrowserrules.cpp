#include "dkmainbrowserrules.h"

namespace DkMainBrowserRules {

QString homeUrl(const QString& driveOrigin, const QString& version, const QString& channel) {
    return QStringLiteral("%1/?from=loft&v=%2&channel=%3").arg(driveOrigin, version, channel);
}

QString accountUrl(const QString& accountOrigin) {
    return accountOrigin + QStringLiteral("/usercenter/apps?hide=logout");
}

} // namespace DkMainBrowserRules
