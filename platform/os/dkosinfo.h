#pragma once

#include <QByteArray>
#include <QString>

namespace DkOs {

/** root + absolute path, for readers that take a root folder ("/" or empty: the real system). */
QString rootedPath(const QString& root, const char* absolutePath);
/** The whole content of a small file below root, or an empty array when it cannot be read. */
QByteArray readSmallFile(const QString& path, qint64 limit = 1 << 20);

/** The machine's host name (gethostname); false when the call fails. */
bool hostName(QByteArray& name);

/**
 * PRETTY_NAME of root/etc/os-release (root/usr/lib/os-release when the first is missing),
 * with its quotes and escapes removed; empty when neither file has one.
 */
QString osReleasePrettyName(const QString& root);

} // namespace DkOs
