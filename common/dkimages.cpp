#include "dkimages.h"

#include "dkdisplayscale.h"

namespace DkAllCommon {

QString scaleVariant() {
    return isDoubleScale() ? QStringLiteral("2x") : QStringLiteral("1x");
}

QString getImageResPath(const QString& name) {
    return QStringLiteral(":dk_image_res/") + scaleVariant() + QLatin1Char('/') + name;
}

QString getOuterImagePath(const QString& name) {
    return QStringLiteral(":dk_resource_image/") + scaleVariant() + QLatin1Char('/') + name;
}

QIcon imageIcon(const QString& name) {
    return QIcon(imagePixmap(name));
}

QIcon scalableImageIcon(const QString& name) {
    QIcon icon;
    for (const QLatin1String variant : {QLatin1String("1x"), QLatin1String("2x")})
        icon.addPixmap(QPixmap(QStringLiteral(":dk_image_res/") + variant + QLatin1Char('/') + name));
    return icon;
}

QPixmap imagePixmap(const QString& name) {
    return QPixmap(getImageResPath(name));
}

QPixmap outerImagePixmap(const QString& name) {
    return QPixmap(getOuterImagePath(name));
}

} // namespace DkAllCommon
