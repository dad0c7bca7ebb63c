#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

/**
 * Pictures of the embedded collection (":dk_image_res", compiled into the application)
 * and of the outer collection (":dk_resource_image", the registered resource file), in
 * the "1x" or "2x" variant chosen anew at every lookup. Still images are named without
 * extension (the image reader finds the suffix), animations with theirs.
 */
namespace DkAllCommon {

QString scaleVariant();
QString getImageResPath(const QString& name);
QString getOuterImagePath(const QString& name);
QIcon imageIcon(const QString& name);
/** Both variants of an embedded picture in one icon: at any size the icon draws the smallest
 *  variant at least that large, scaled down, so that it stays sharp at every scale. */
QIcon scalableImageIcon(const QString& name);
QPixmap imagePixmap(const QString& name);
QPixmap outerImagePixmap(const QString& name);

} // namespace DkAllCommon
