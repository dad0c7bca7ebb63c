#include "dksystemstats.h"

#include "dkosinfo.h"

#include <QFile>
#include <QSet>
#include <sys/statvfs.h>

namespace DkOs {

namespace {

// The mount table writes blanks, tabs, newlines and backslashes as \ooo.
QString unescapeMountField(const QByteArray& field) {
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

bool readMemInfoKiB(const QByteArray& content, const char* key, quint64& bytes) {
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : content.split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        bool ok = false;
        const quint64 kib = parts.value(0).toULongLong(&ok);
        if (!ok || (parts.size() > 1 && parts[1] != "kB"))
            return false;
        bytes = kib * 1024;
        return true;
    }
    return false;
}

} // namespace

bool readSystemTimes(const QString& root, DkSystemTimes& times) {
    const QByteArray content = readSmallFile(rootedPath(root, "/proc/stat"));
    for (const QByteArray& line : content.split('\n')) {
        if (!line.startsWith("cpu "))
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 5)
            return false;
        quint64 value[10] = {};
        for (int i = 1; i < parts.size() && i <= 10; ++i) {
            bool ok = false;
            value[i - 1] = parts[i].toULongLong(&ok);
            if (!ok)
                return false;
        }
        const quint64 user = value[0], nice = value[1], system = value[2], idle = value[3], iowait = value[4],
                      irq = value[5], softirq = value[6], steal = value[7];
        times.idle = idle + iowait;
        times.kernel = system + irq + softirq + steal + times.idle;
        times.user = user + nice;
        return true;
    }
    return false;
}

bool readMemoryStatus(const QString& root, DkMemoryStatus& status) {
    const QByteArray content = readSmallFile(rootedPath(root, "/proc/meminfo"));
    DkMemoryStatus read;
    if (!readMemInfoKiB(content, "MemTotal", read.totalBytes) ||
        !readMemInfoKiB(content, "MemAvailable", read.availableBytes))
        return false;
    status = read;
    return true;
}

QList<DkFileSystem> localFileSystems(const QString& root) {
    QList<DkFileSystem> systems;
    QSet<QString> seen;
    const QByteArray content = readSmallFile(rootedPath(root, "/proc/self/mounts"));
    for (const QByteArray& line : content.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || !fields[0].startsWith("/dev/"))
            continue;
        const QString device = unescapeMountField(fields[0]);
        if (seen.contains(device))
            continue;
        seen.insert(device);
        systems.append({device, unescapeMountField(fields[1])});
    }
    return systems;
}

bool queryFileSystemSpace(const QString& mountPoint, quint64& totalBytes, quint64& freeBytes) {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &st) != 0)
        return false;
    const quint64 unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    totalBytes = quint64(st.f_blocks) * unit;
    freeBytes = quint64(st.f_bfree) * unit;
    return true;
}

} // namespace DkOs
