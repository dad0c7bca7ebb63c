#include "dkosinfo.h"

#include <QFile>
#include <climits>
#include <unistd.h>

namespace DkOs {

namespace {

// The value of one os-release line: a shell-like word, quoted with ' or ", or bare.
QString unquoteOsReleaseValue(const QByteArray& raw) {
    QByteArray value = raw.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.mid(1, value.size() - 2);
        if (quote == '"') {
            QByteArray out;
            for (int i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                out.append(value[i]);
            }
            value = out;
        }
    }
    return QString::fromUtf8(value);
}

QString prettyNameIn(const QString& path) {
    const QByteArray content = readSmallFile(path);
    for (const QByteArray& line : content.split('\n')) {
        if (line.startsWith("PRETTY_NAME="))
            return unquoteOsReleaseValue(line.mid(int(sizeof("PRETTY_NAME=")) - 1));
    }
    return QString();
}

} // namespace

QString rootedPath(const QString& root, const char* absolutePath) {
    QString base = root;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1String(absolutePath);
}

QByteArray readSmallFile(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Files of /proc and /sys report a size of 0 or 4096; read until the end.
    return file.read(limit);
}

bool hostName(QByteArray& name) {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof(buffer) - 1) != 0)
        return false;
    name = QByteArray(buffer);
    return true;
}

QString osReleasePrettyName(const QString& root) {
    const QString primary = rootedPath(root, "/etc/os-release");
    if (QFile::exists(primary))
        return prettyNameIn(primary);
    return prettyNameIn(rootedPath(root, "/usr/lib/os-release"));
}

} // namespace DkOs
