#include "dkhdidmanager.h"
#include "dknetadapters.h"
#include "dkosregistry.h"
#include "osfixtures.h"

#include <QtTest>

namespace {

// Writes text into IDENTIFY words the way a drive stores ATA strings: the first
// character of each pair in the high byte of the little-endian word.
void putAtaString(QByteArray& identify, int offset, int length, const QByteArray& text) {
    QByteArray padded = text.left(length);
    padded.append(QByteArray(length - padded.size(), ' '));
    for (int i = 0; i < length; i += 2) {
        identify[offset + i] = padded[i + 1];
        identify[offset + i + 1] = padded[i];
    }
}

DkNetAdapter adapter(const char* name, int type, bool wireless, bool pci, const QByteArray& mac) {
    DkNetAdapter a;
    a.name = QLatin1String(name);
    a.type = type;
    a.wireless = wireless;
    a.physicalPci = pci;
    a.address = mac;
    return a;
}

} // namespace

class TestDkHdIdManager : public QObject {
    Q_OBJECT

private slots:
    // These two run first and in this order: the worker is started at most once per process.
    void storedValueStartsNoWorker();
    void workerComputesAndStores();
    void macListFromAdapters_data();
    void macListFromAdapters();
    void macListFromSysfsFixture();
    void identifySwapping();
    void identifyZeroEndsPiece();
    void udevField_data();
    void udevField();
    void diskSignatureFromFixture_data();
    void diskSignatureFromFixture();
    void md5OfDeskmark();
};

void TestDkHdIdManager::macListFromAdapters_data() {
    QTest::addColumn<QList<DkNetAdapter>>("adapters");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray a = QByteArray::fromHex("001b213a4f5c");
    const QByteArray b = QByteArray::fromHex("000c29000001");
    QTest::newRow("two PCI NICs sorted")
        << QList<DkNetAdapter>{adapter("eth0", 1, false, true, a), adapter("eth1", 1, false, true, b)}
        << QByteArray("00-0C-29-00-00-01+00-1B-21-3A-4F-5C");
    QTest::newRow("wireless and USB left out")
        << QList<DkNetAdapter>{adapter("wlan0", 1, true, true, a), adapter("usb0", 1, false, false, b)}
        << QByteArray();
    QTest::newRow("duplicates kept") << QList<DkNetAdapter>{adapter("eth0", 1, false, true, b),
                                                            adapter("eth1", 1, false, true, b)}
                                     << QByteArray("00-0C-29-00-00-01+00-0C-29-00-00-01");
    QTest::newRow("not Ethernet") << QList<DkNetAdapter>{adapter("ib0", 32, false, true, a)} << QByteArray();
    QTest::newRow("short address") << QList<DkNetAdapter>{adapter("eth0", 1, false, true, "\x01\x02")}
                                   << QByteArray();
    QTest::newRow("none") << QList<DkNetAdapter>{} << QByteArray();
}

void TestDkHdIdManager::macListFromAdapters() {
    QFETCH(QList<DkNetAdapter>, adapters);
    QFETCH(QByteArray, expected);
    QCOMPARE(DkAllCommon::macListFromAdapters(adapters), expected);
}

// Two PCI NICs and a virtio NIC on PCI (sharing one address), a Wi-Fi adapter, a USB
// adapter, a bridge, loopback and an InfiniBand port.
void TestDkHdIdManager::macListFromSysfsFixture() {
    QCOMPARE(DkAllCommon::getMacList(fixture("nics")),
             QByteArray("00-0C-29-00-00-01+00-0C-29-00-00-01+00-1B-21-3A-4F-5C"));
    QCOMPARE(DkAllCommon::getMacList(fixture("empty")), QByteArray());
}

void TestDkHdIdManager::identifySwapping() {
    QByteArray identify(512, '\0');
    putAtaString(identify, 20, 20, "S3Z1NB0K123456X");
    putAtaString(identify, 46, 8, "RVT04B6Q");
    putAtaString(identify, 54, 40, "Samsung SSD 860 EVO 500GB");
    QCOMPARE(DkAllCommon::diskSignatureFromIdentify(identify), QByteArray("SamsRVT0S3Z1NB0K123456X     "));
    QCOMPARE(DkAllCommon::diskSignatureFromIdentify(identify.left(511)), QByteArray());
}

void TestDkHdIdManager::identifyZeroEndsPiece() {
    QByteArray identify(512, '\0');
    // Model "AB" then zeros, firmware all zeros, serial "XY" then zeros.
    identify[54] = 'B';
    identify[55] = 'A';
    identify[20] = 'Y';
    identify[21] = 'X';
    QCOMPARE(DkAllCommon::diskSignatureFromIdentify(identify), QByteArray("ABXY"));
}

void TestDkHdIdManager::udevField_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("revision");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("long values cut") << QByteArray("Samsung_SSD") << QByteArray("RVT04B6Q")
                                     << QByteArray("S3Z1NB0K123456X0123456789")
                                     << QByteArray("SamsRVT0S3Z1NB0K123456X01234");
    QTest::newRow("short values leave blanks") << QByteArray("WD") << QByteArray("1") << QByteArray("42")
                                               << QByteArray("WD  1   42                  ");
    QTest::newRow("no serial") << QByteArray("WD") << QByteArray("1") << QByteArray() << QByteArray();
}

void TestDkHdIdManager::udevField() {
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, revision);
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, expected);
    const QByteArray field = DkAllCommon::diskSignatureFromUdev(model, revision, serial);
    QCOMPARE(field, expected);
}

void TestDkHdIdManager::diskSignatureFromFixture_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QByteArray>("expected");
    // loop0 and sr0 are passed over, the removable sdb too; vda has no device node in
    // the fixture, so IDENTIFY fails and the udev entry answers. Once a udev thread has
    // delivered a signature, it is the answer of this library from then on.
    QTest::newRow("no disk") << fixture("empty") << QByteArray();
    QTest::newRow("udev entry without serial") << fixture("disks-noserial") << QByteArray();
    QTest::newRow("udev entry") << fixture("disks") << QByteArray("SamsRVT0S3Z1NB0K123456X     ");
    QTest::newRow("delivered signature kept")
        << fixture("empty") << QByteArray("SamsRVT0S3Z1NB0K123456X     ");
}

void TestDkHdIdManager::diskSignatureFromFixture() {
    QFETCH(QString, root);
    QFETCH(QByteArray, expected);
    QCOMPARE(DkAllCommon::getDiskSignature(root), expected);
}

void TestDkHdIdManager::md5OfDeskmark() {
    QCOMPARE(DkAllCommon::md5Hex("|deskmark|"),
             QCryptographicHash::hash("|deskmark|", QCryptographicHash::Md5).toHex());
    QCOMPARE(DkAllCommon::md5Hex(""), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(DkAllCommon::md5Hex(QByteArray("abc\0def", 7)), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
}

void TestDkHdIdManager::storedValueStartsNoWorker() {
    const QString stored = QStringLiteral("00112233445566778899aabbccddeeff");
    QVERIFY(DkOs::writeRegistryValue(QStringLiteral("InfoHD"), stored));
    QCOMPARE(DkHdIdManager::instance().getHdId(5000), stored);
    QVERIFY(!DkHdIdManager::instance().workerStarted());
    QVERIFY(DkHdIdManager::lockName().endsWith(
        QStringLiteral("__DKHDIDMGR_3E67DFEF-DF4E-4CC6-9413-5F71C7C96C04")));
    QVERIFY(DkHdIdManager::lockName().startsWith(QString::number(QCoreApplication::applicationPid()) + '_'));
}

// With no disk and no adapter the source text is "|deskmark|" alone; its digest is stored.
void TestDkHdIdManager::workerComputesAndStores() {
    QVERIFY(DkOs::removeRegistryValue(QStringLiteral("InfoHD")));
    DkHdIdManager::setSystemRoot(fixture("empty"));
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash("|deskmark|", QCryptographicHash::Md5).toHex());
    QCOMPARE(DkHdIdManager::instance().getHdId(5000), expected);
    QVERIFY(DkHdIdManager::instance().workerStarted());
    QCOMPARE(DkOs::readRegistryValue(QStringLiteral("InfoHD")), expected);
    QCOMPARE(DkAllCommon::getDeviceId(), expected.toLatin1());
    DkHdIdManager::setSystemRoot(QStringLiteral("/"));
}

QTEST_GUILESS_MAIN(TestDkHdIdManager)
#include "tst_dkhdidmanager.moc"
