#include "dkclientdescription.h"
#include "dkclientidentity.h"
#include "dkhdidmanager.h"
#include "dkosinfo.h"
#include "dkwindowsdescription.h"
#include "osfixtures.h"

#include <QtTest>

class TestDkClientDescription : public QObject {
    Q_OBJECT

private slots:
    void field_data();
    void field();
    void hostNameCode_data();
    void hostNameCode();
    void windowsTable_data();
    void windowsTable();
    void composedDescription();
    void emptyDeviceId();
    void osRelease_data();
    void osRelease();
    void liveDescription();
};

void TestDkClientDescription::field_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slash and blanks") << "Windows 7/Ultimate Edition"
                                      << "Windows-7-Ultimate-Edition";
    QTest::newRow("colon and semicolon") << "a:b;c"
                                         << "a-b-c";
    QTest::newRow("underscores stay") << "pc_zebdocs"
                                      << "pc_zebdocs";
    QTest::newRow("parentheses stay") << "Debian GNU/Linux 12 (bookworm)"
                                      << "Debian-GNU-Linux-12-(bookworm)";
    QTest::newRow("tab is not a blank") << "a\tb"
                                        << "a\tb";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDkClientDescription::field() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(DkAllCommon::descriptionField(text), expected);
}

void TestDkClientDescription::hostNameCode_data() {
    QTest::addColumn<QByteArray>("hostName");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("PC-01") << QByteArray("PC-01") << QByteArray("UEMtMDE=");
    QTest::newRow("slash becomes underscore") << QByteArray("a>?") << QByteArray("YT4_");
    QTest::newRow("plus becomes hyphen") << QByteArray("a~>") << QByteArray("YX4-");
    QTest::newRow("two padding characters") << QByteArray("z") << QByteArray("eg==");
}

void TestDkClientDescription::hostNameCode() {
    QFETCH(QByteArray, hostName);
    QFETCH(QByteArray, expected);
    QCOMPARE(DkAllCommon::hostNameCode(hostName), expected);
}

void TestDkClientDescription::windowsTable_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("productType");
    QTest::addColumn<uint>("suite");
    QTest::addColumn<int>("architecture");
    QTest::addColumn<uint>("productInfo");
    QTest::addColumn<bool>("serverR2");
    QTest::addColumn<QString>("field");

    QTest::newRow("7 ultimate") << 6 << 1 << 1 << 0u << 9 << 1u << false << "Windows-7-Ultimate-Edition";
    QTest::newRow("8 professional") << 6 << 2 << 1 << 0u << 9 << 48u << false
                                    << "Windows-8-Professional-Edition";
    QTest::newRow("vista enterprise 10")
        << 6 << 0 << 1 << 0u << 0 << 10u << false << "Windows-Vista-Enterprise-Edition";
    QTest::newRow("server 2012 R2 datacenter core")
        << 6 << 3 << 3 << 0u << 9 << 12u << false
        << "Windows-Server-2012-R2-Datacenter-Edition-(core-installation)";
    QTest::newRow("6.4 professional")
        << 6 << 4 << 1 << 0u << 9 << 48u << false << "Unknown-Professional-Edition";
    QTest::newRow("unlisted product")
        << 6 << 1 << 1 << 0u << 9 << 99u << false << "Windows-7-Unknown-Edition";
    QTest::newRow("xp home") << 5 << 1 << 1 << 0x200u << 0 << 0u << false << "Windows-XP-Home-Edition";
    QTest::newRow("xp professional") << 5 << 1 << 1 << 0u << 0 << 0u << false << "Windows-XP-Professional";
    QTest::newRow("2000 professional")
        << 5 << 0 << 1 << 0x80u << 0 << 0u << false << "Windows-2000-Professional";
    QTest::newRow("2000 datacenter before enterprise")
        << 5 << 0 << 3 << 0x82u << 0 << 0u << false << "Windows-2000-Datacenter-Server";
    QTest::newRow("2000 advanced") << 5 << 0 << 3 << 0x2u << 0 << 0u << false
                                   << "Windows-2000-Advanced-Server";
    QTest::newRow("2000 server") << 5 << 0 << 3 << 0u << 0 << 0u << false << "Windows-2000-Server";
    QTest::newRow("xp x64 workstation")
        << 5 << 2 << 1 << 0u << 9 << 0u << false << "Windows-XP-Professional-x64-Edition-";
    QTest::newRow("2003 R2 amd64 enterprise")
        << 5 << 2 << 3 << 0x2u << 9 << 0u << true << "Windows-Server-2003-R2-Enterprise-x64-Edition";
    QTest::newRow("2003 amd64 standard")
        << 5 << 2 << 3 << 0u << 9 << 0u << false << "Windows-Server-2003-Standard-x64-Edition";
    QTest::newRow("2003 itanium plain") << 5 << 2 << 3 << 0u << 6 << 0u << false << "Windows-Server-2003-";
    QTest::newRow("2003 itanium datacenter")
        << 5 << 2 << 3 << 0x82u << 6 << 0u << false
        << "Windows-Server-2003-Datacenter-Edition-for-Itanium-based-Systems";
    QTest::newRow("2003 compute cluster first")
        << 5 << 2 << 3 << 0x4082u << 0 << 0u << false << "Windows-Server-2003-Compute-Cluster-Edition";
    QTest::newRow("2003 web") << 5 << 2 << 3 << 0x400u << 0 << 0u << false
                              << "Windows-Server-2003-Web-Edition";
    QTest::newRow("storage server") << 5 << 2 << 3 << 0x2000u << 0 << 0u << false
                                    << "Windows-Storage-Server-2003-Standard-Edition";
    QTest::newRow("home server") << 5 << 2 << 3 << 0x8000u << 0 << 0u << false
                                 << "Windows-Home-Server-Standard-Edition";
    QTest::newRow("5.3 unknown") << 5 << 3 << 1 << 0u << 0 << 0u << false << "Unknown";
    QTest::newRow("major 10") << 10 << 0 << 1 << 0u << 9 << 48u << false << "Unknown-Edition";
}

void TestDkClientDescription::windowsTable() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, productType);
    QFETCH(uint, suite);
    QFETCH(int, architecture);
    QFETCH(uint, productInfo);
    QFETCH(bool, serverR2);
    QFETCH(QString, field);
    DkWindowsVersion version;
    version.major = major;
    version.minor = minor;
    version.productType = productType;
    version.suiteMask = suite;
    version.processorArchitecture = architecture;
    version.productInfo = productInfo;
    version.serverR2 = serverR2;
    QCOMPARE(DkAllCommon::descriptionField(QString::fromLatin1(DkAllCommon::windowsDescriptionFor(version))),
             field);
}

void TestDkClientDescription::composedDescription() {
    const QString description = DkAllCommon::composeClientDescription(
        QStringLiteral("pc_zebdocs"), QStringLiteral("1.5"), QStringLiteral("Windows 8/Professional Edition"),
        QStringLiteral("0123456789abcdef0123456789abcdef"), "PC-01");
    QCOMPARE(description, QStringLiteral("ZEBUA/1.0 (pc_zebdocs:1.5;windows:Windows-8-Professional-Edition;"
                                         "0123456789abcdef0123456789abcdef:UEMtMDE=)"));
}

void TestDkClientDescription::emptyDeviceId() {
    const QString description = DkAllCommon::composeClientDescription(
        QStringLiteral("pc_zebdocs"), QStringLiteral("1.5"), QStringLiteral("Windows 7/Ultimate Edition"),
        QString(), "PC-01");
    QVERIFY2(description.endsWith(QStringLiteral(";windows:Windows-7-Ultimate-Edition;:UEMtMDE=)")),
             qPrintable(description));
}

void TestDkClientDescription::osRelease_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("expected");
    QTest::newRow("etc, double quotes") << "osrelease-etc"
                                        << "Debian GNU/Linux 12 (bookworm)";
    QTest::newRow("usr/lib, single quotes") << "osrelease-usrlib"
                                            << "Fedora Linux 39 (Workstation Edition)";
    QTest::newRow("no PRETTY_NAME") << "osrelease-none"
                                    << "";
    QTest::newRow("no file") << "empty"
                             << "";
}

void TestDkClientDescription::osRelease() {
    QFETCH(QString, fixture);
    QFETCH(QString, expected);
    QCOMPARE(DkOs::osReleasePrettyName(::fixture(qPrintable(fixture))), expected);
}

// The description this machine sends, taken apart again.
void TestDkClientDescription::liveDescription() {
    const QString description = DkAllCommon::getClientDescription();
    qInfo().noquote() << "description:" << description;
    const QString system = DkOs::osReleasePrettyName(QStringLiteral("/"));
    const QString expectedStart =
        QStringLiteral("ZEBUA/1.0 (pc_zebdocs:1.5;windows:") +
        DkAllCommon::descriptionField(system.isEmpty() ? QStringLiteral("Unknown") : system) +
        QLatin1Char(';');
    QVERIFY2(description.startsWith(expectedStart), qPrintable(description));
    const QByteArray host = DkAllCommon::getHostName();
    QVERIFY(!host.isEmpty());
    QVERIFY(description.endsWith(QLatin1Char(':') + QString::fromLatin1(DkAllCommon::hostNameCode(host)) +
                                 QLatin1Char(')')));
    const QString id = QString::fromUtf8(DkAllCommon::getDeviceId());
    QVERIFY(description.contains(QLatin1Char(';') + id + QLatin1Char(':')));
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(DkAllCommon::getClientDescriptionBase64().toLatin1())),
             description);
    QCOMPARE(DkAllCommon::getProductId(), QByteArray("pc_zebdocs"));
}

QTEST_GUILESS_MAIN(TestDkClientDescription)
#include "tst_dkclientdescription.moc"
