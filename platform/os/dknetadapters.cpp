#include "dknetadapters.h"

#include "dkosinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace DkOs {

namespace {

bool isPciAddress(const QString& component) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\\.[0-7]$"));
    return pattern.match(component).hasMatch();
}

DkNetAdapter readAdapter(const QString& folder, const QString& name) {
    DkNetAdapter adapter;
    adapter.name = name;
    bool ok = false;
    const int type = readSmallFile(folder + QStringLiteral("/type")).trimmed().toInt(&ok);
    adapter.type = ok ? type : -1;
    adapter.wireless = QFileInfo(folder + QStringLiteral("/wireless")).isDir() ||
                       QFileInfo::exists(folder + QStringLiteral("/phy80211"));
    const QString device = QFileInfo(folder + QStringLiteral("/device")).canonicalFilePath();
    adapter.physicalPci = !device.isEmpty() && isPciDevicePath(device);
    adapter.address = parseHardwareAddress(readSmallFile(folder + QStringLiteral("/address")).trimmed());
    return adapter;
}

} // namespace

QByteArray parseHardwareAddress(const QByteArray& text) {
    QByteArray bytes;
    for (const QByteArray& part : text.split(':')) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() != 2 || value > 0xff)
            return QByteArray();
        bytes.append(char(value));
    }
    return bytes;
}

bool isPciDevicePath(const QString& devicePath) {
    const QStringList parts = devicePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("virtual")))
        return false;
    for (const QString& part : parts) {
        if (part.startsWith(QLatin1String("usb")))
            return false;
    }
    // The device itself is a PCI function, or a bus device right on one (a virtio NIC).
    return isPciAddress(parts.last()) || (parts.size() >= 2 && isPciAddress(parts.at(parts.size() - 2)));
}

QList<DkNetAdapter> listNetAdapters(const QString& root) {
    QList<DkNetAdapter> adapters;
    const QString base = rootedPath(root, "/sys/class/net");
    const QStringList names =
        QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names)
        adapters.append(readAdapter(base + QLatin1Char('/') + name, name));
    return adapters;
}

} // namespace DkOs
