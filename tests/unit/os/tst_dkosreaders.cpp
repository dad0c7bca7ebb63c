#include "dkdiskinfo.h"
#include "dknetadapters.h"
#include "dkosinfo.h"
#include "osfixtures.h"

#include <QtTest>

// The /sys and /run readers on fixture trees and on real sysfs path shapes.
class TestDkOsReaders : public QObject {
    Q_OBJECT

private slots:
    void pciDevicePath_data();
    void pciDevicePath();
    void hardwareAddress_data();
    void hardwareAddress();
    void adaptersOfFixture();
    void firstDisk_data();
    void firstDisk();
    void udevProperties();
    void identifyNeedsAnAtaDevice();
    void rootedPath();
};

void TestDkOsReaders::pciDevicePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("pci");
    QTest::newRow("PCI function") << "/sys/devices/pci0000:00/0000:00:19.0" << true;
    QTest::newRow("behind a PCI bridge") << "/sys/devices/pci0000:00/0000:00:1c.0/0000:02:00.0" << true;
    QTest::newRow("virtio on PCI") << "/sys/devices/pci0000:00/0000:00:03.0/virtio2" << true;
    QTest::newRow("USB below PCI") << "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0" << false;
    QTest::newRow("virtual") << "/sys/devices/virtual/net/br0" << false;
    QTest::newRow("platform device") << "/sys/devices/platform/soc/30be0000.ethernet" << false;
    QTest::newRow("PCI host bridge alone") << "/sys/devices/pci0000:00" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDkOsReaders::pciDevicePath() {
    QFETCH(QString, path);
    QFETCH(bool, pci);
    QCOMPARE(DkOs::isPciDevicePath(path), pci);
}

void TestDkOsReaders::hardwareAddress_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Ethernet") << QByteArray("00:1b:21:3a:4f:5c") << QByteArray::fromHex("001b213a4f5c");
    QTest::newRow("upper case") << QByteArray("AA:BB:CC:DD:EE:FF") << QByteArray::fromHex("aabbccddeeff");
    QTest::newRow("single digit") << QByteArray("0:1b:21:3a:4f:5c") << QByteArray();
    QTest::newRow("not hex") << QByteArray("zz:1b:21:3a:4f:5c") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestDkOsReaders::hardwareAddress() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(DkOs::parseHardwareAddress(text), bytes);
}

void TestDkOsReaders::adaptersOfFixture() {
    QStringList described;
    for (const DkNetAdapter& a : DkOs::listNetAdapters(fixture("nics")))
        described << QStringLiteral("%1 type=%2 wireless=%3 pci=%4 mac=%5")
                         .arg(a.name)
                         .arg(a.type)
                         .arg(a.wireless)
                         .arg(a.physicalPci)
                         .arg(QString::fromLatin1(a.address.toHex()));
    QCOMPARE(described, QStringList({
                            "br0 type=1 wireless=0 pci=0 mac=0242ac110001",
                            "enp2s0 type=1 wireless=0 pci=1 mac=000c29000001",
                            "ens3 type=1 wireless=0 pci=1 mac=000c29000001",
                            "enx001122334455 type=1 wireless=0 pci=0 mac=001122334455",
                            "eth0 type=1 wireless=0 pci=1 mac=001b213a4f5c",
                            "ib0 type=32 wireless=0 pci=1 mac=80000048fe800000000000000002c903001f0001",
                            "lo type=772 wireless=0 pci=0 mac=000000000000",
                            "wlan0 type=1 wireless=1 pci=1 mac=a4c3f0112233",
                        }));
    QVERIFY(DkOs::listNetAdapters(fixture("empty")).isEmpty());
}

void TestDkOsReaders::firstDisk_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("number");
    QTest::newRow("loop, optical and removable passed over") << fixture("disks") << "vda"
                                                             << "254:0";
    QTest::newRow("NVMe") << fixture("disks-noserial") << "nvme0n1"
                          << "259:0";
    QTest::newRow("none") << fixture("empty") << ""
                          << "";
}

void TestDkOsReaders::firstDisk() {
    QFETCH(QString, root);
    QFETCH(QString, disk);
    QFETCH(QString, number);
    QCOMPARE(DkOs::firstDiskName(root), disk);
    QCOMPARE(DkOs::diskDeviceNumber(root, disk), number);
}

void TestDkOsReaders::udevProperties() {
    const QMap<QString, QString> properties =
        DkOs::readUdevProperties(fixture("disks"), QStringLiteral("vda"));
    QCOMPARE(properties.value(QStringLiteral("ID_MODEL")), QStringLiteral("Samsung_SSD_860_EVO_500GB"));
    QCOMPARE(properties.value(QStringLiteral("ID_SERIAL_SHORT")), QStringLiteral("S3Z1NB0K123456X"));
    QVERIFY(!properties.contains(QStringLiteral("disk/by-id/ata-Samsung_SSD_860_EVO_500GB_S3Z1NB0K123456X")));
    QVERIFY(DkOs::readUdevProperties(fixture("disks"), QStringLiteral("../vda")).isEmpty());
    QVERIFY(DkOs::readUdevProperties(fixture("disks"), QStringLiteral("sdz")).isEmpty());
}

void TestDkOsReaders::identifyNeedsAnAtaDevice() {
    QByteArray identify;
    QVERIFY(!DkOs::readAtaIdentify(QStringLiteral("/dev/null"), identify));
    QVERIFY(!DkOs::readAtaIdentify(fixture("disks") + QStringLiteral("/dev/vda"), identify));
    QVERIFY(identify.isEmpty());
}

void TestDkOsReaders::rootedPath() {
    QCOMPARE(DkOs::rootedPath(QStringLiteral("/"), "/proc/stat"), QStringLiteral("/proc/stat"));
    QCOMPARE(DkOs::rootedPath(QStringLiteral("/tmp/t/"), "/proc/stat"), QStringLiteral("/tmp/t/proc/stat"));
    QCOMPARE(DkOs::rootedPath(QString(), "/proc/stat"), QStringLiteral("/proc/stat"));
}

QTEST_GUILESS_MAIN(TestDkOsReaders)
#include "tst_dkosreaders.moc"
