#pragma once

#include <QList>
#include <QString>

/** Processor time summed over all processors, in clock ticks, as /proc/stat counts it. */
struct DkSystemTimes {
    quint64 idle = 0;   // idle + iowait
    quint64 kernel = 0; // system + irq + softirq + steal, and the idle time as well
    quint64 user = 0;   // user + nice (guest time is already part of user)
};

struct DkMemoryStatus {
    quint64 totalBytes = 0;     // MemTotal
    quint64 availableBytes = 0; // MemAvailable
};

/** A mounted local file system on a block device. */
struct DkFileSystem {
    QString device;     // "/dev/vda1"
    QString mountPoint; // the first mount point of that device
};

namespace DkOs {

/** The "cpu" line of root/proc/stat; false when it is missing or malformed. */
bool readSystemTimes(const QString& root, DkSystemTimes& times);
/** MemTotal and MemAvailable of root/proc/meminfo; false when either is missing. */
bool readMemoryStatus(const QString& root, DkMemoryStatus& status);
/**
 * The file systems of root/proc/self/mounts whose source is a device below /dev/, each
 * device once (its first mount point), in the order of the mount table.
 */
QList<DkFileSystem> localFileSystems(const QString& root);
/** statvfs of a mount point: total size and free bytes (including the blocks reserved for root). */
bool queryFileSystemSpace(const QString& mountPoint, quint64& totalBytes, quint64& freeBytes);

} // namespace DkOs
