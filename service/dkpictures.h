#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class QImage;

/**
 * The PNG pictures the service draws itself: one icon per document kind (64 x 64) and
 * the users' avatars (96 x 96, a coloured disc with the first character of the name).
 * Needs a QGuiApplication (fonts).
 */
class DkPictures final {
public:
    DkPictures();

    /** The icon of kind, or of "other" for an unknown kind. */
    QByteArray kindIcon(const QString& kind) const;
    static QByteArray avatar(qint64 userId, const QString& displayName);

    static QStringList kinds();
    /** image as PNG. */
    static QByteArray png(const QImage& image);

private:
    static QByteArray drawKind(const QString& kind);
    QHash<QString, QByteArray> m_icons;
};
