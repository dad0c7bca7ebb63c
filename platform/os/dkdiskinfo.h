#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace DkOs {

/**
 * The first fixed disk below root/sys/block ("vda", "sda", "nvme0n1", ...), in name
 * order, leaving out loop, RAM, compressed-RAM, device-mapper, RAID, optical, floppy
 * and network block devices, removable media and devices without a "device" link.
 */
QString firstDiskName(const QString& root);

/** "major:minor" of the disk from root/sys/block/<name>/dev, or empty. */
QString diskDeviceNumber(const QString& root, const QString& name);

/**
 * Sends ATA IDENTIFY DEVICE (0xEC) through SG_IO as an ATA PASS-THROUGH (16) command to
 * the device node (e.g. "/dev/sda") and returns its 512 bytes. False when the node does
 * not open (normally it needs privileges) or the device does not answer as an ATA disk.
 */
bool readAtaIdentify(const QString& deviceNode, QByteArray& identify);

/**
 * The "E:" properties of the disk's entry in the udev database
 * (root/run/udev/data/b<major>:<minor>); empty when there is no entry.
 */
QMap<QString, QString> readUdevProperties(const QString& root, const QString& diskName);

} // namespace DkOs
