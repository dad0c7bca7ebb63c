#pragma once

#include <QRect>
#include <QString>

/** Pure rules of the main window, kept apart from the widgets that apply them. */
namespace DkMainBrowserRules {

/** "<origin>/?from=loft&v=<version>&channel=<channel>". */
QString homeUrl(const QString& driveOrigin, const QString& version, const QString& channel);
/** "<origin>/usercenter/apps?hide=logout". */
QString accountUrl(const QString& accountOrigin);

} // namespace DkMainBrowserRules
