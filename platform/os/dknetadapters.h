#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/** One network interface as /sys/class/net describes it. */
struct DkNetAdapter {
    QString name;
    int type = -1;            // ARPHRD_* of the "type" file; 1 is Ethernet
    bool wireless = false;    // has "wireless" or "phy80211"
    bool physicalPci = false; // its device is a PCI function (or sits directly on one), not behind USB
    QByteArray address;       // the hardware address bytes of "address"
};

namespace DkOs {

/** Every interface below root/sys/class/net, in name order; an unreadable tree gives an empty list. */
QList<DkNetAdapter> listNetAdapters(const QString& root);
/** "aa:bb:..." into bytes; empty when the text is not a colon-separated hexadecimal address. */
QByteArray parseHardwareAddress(const QByteArray& text);
/** Whether a resolved sysfs device path names a PCI function or a device right below one, with no USB on the
 * way. */
bool isPciDevicePath(const QString& devicePath);

} // namespace DkOs
