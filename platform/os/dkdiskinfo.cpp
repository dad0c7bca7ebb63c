#include "dkdiskinfo.h"

#include "dkosinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace DkOs {

namespace {

bool isExcludedBlockDevice(const QString& name) {
    static const char* const prefixes[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
    for (const char* prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

} // namespace

QString firstDiskName(const QString& root) {
    const QString base = rootedPath(root, "/sys/block");
    const QStringList names =
        QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (isExcludedBlockDevice(name))
            continue;
        const QString folder = base + QLatin1Char('/') + name;
        if (!QFileInfo::exists(folder + QStringLiteral("/device")))
            continue;
        if (readSmallFile(folder + QStringLiteral("/removable")).trimmed() == "1")
            continue;
        return name;
    }
    return QString();
}

QString diskDeviceNumber(const QString& root, const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    const QByteArray number =
        readSmallFile(rootedPath(root, "/sys/block") + QLatin1Char('/') + name + QStringLiteral("/dev"))
            .trimmed();
    const QList<QByteArray> parts = number.split(':');
    bool majorOk = false;
    bool minorOk = false;
    if (parts.size() != 2)
        return QString();
    const uint major = parts[0].toUInt(&majorOk);
    const uint minor = parts[1].toUInt(&minorOk);
    return majorOk && minorOk ? QStringLiteral("%1:%2").arg(major).arg(minor) : QString();
}

bool readAtaIdentify(const QString& deviceNode, QByteArray& identify) {
    const int fd = ::open(QFile::encodeName(deviceNode).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    unsigned char cdb[16] = {};
    cdb[0] = 0x85;   // ATA PASS-THROUGH (16)
    cdb[1] = 4 << 1; // protocol: PIO data-in
    cdb[2] = 0x0e;   // data from the device, length in sectors, taken from the sector count
    cdb[6] = 1;      // one sector
    cdb[14] = 0xec;  // IDENTIFY DEVICE
    unsigned char data[512] = {};
    unsigned char sense[32] = {};

    sg_io_hdr_t request{};
    request.interface_id = 'S';
    request.dxfer_direction = SG_DXFER_FROM_DEV;
    request.cmd_len = sizeof(cdb);
    request.cmdp = cdb;
    request.dxfer_len = sizeof(data);
    request.dxferp = data;
    request.mx_sb_len = sizeof(sense);
    request.sbp = sense;
    request.timeout = 3000;

    const bool sent = ::ioctl(fd, SG_IO, &request) == 0;
    ::close(fd);
    if (!sent || request.host_status != 0 || request.driver_status != 0 || request.status != 0)
        return false;
    // A device that ignores the command leaves the buffer empty.
    bool any = false;
    for (unsigned char byte : data)
        any = any || byte != 0;
    if (!any)
        return false;
    identify = QByteArray(reinterpret_cast<const char*>(data), sizeof(data));
    return true;
}

QMap<QString, QString> readUdevProperties(const QString& root, const QString& diskName) {
    QMap<QString, QString> properties;
    const QString number = diskDeviceNumber(root, diskName);
    if (number.isEmpty())
        return properties;
    const QByteArray content =
        readSmallFile(rootedPath(root, "/run/udev/data") + QStringLiteral("/b") + number);
    for (const QByteArray& line : content.split('\n')) {
        if (!line.startsWith("E:"))
            continue;
        const int equals = line.indexOf('=');
        if (equals < 3)
            continue;
        properties.insert(QString::fromUtf8(line.mid(2, equals - 2)),
                          QString::fromUtf8(line.mid(equals + 1)));
    }
    return properties;
}

} // namespace DkOs
