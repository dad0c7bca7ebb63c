#include "dklog.h"
#include "dksystemmonitor.h"
#include "dksystemstats.h"
#include "osfixtures.h"

#include <QtTest>

namespace {

constexpr quint64 MiB = quint64(1) << 20;

// Sizes by mount point; a mount point that is not listed fails.
DkSystemMonitor::DiskQuery fakeDisks(QMap<QString, QPair<quint64, quint64>> sizes) {
    return [sizes](const QString& mountPoint, quint64& total, quint64& free) {
        if (!sizes.contains(mountPoint))
            return false;
        total = sizes.value(mountPoint).first;
        free = sizes.value(mountPoint).second;
        return true;
    };
}

} // namespace

class TestDkSystemMonitor : public QObject {
    Q_OBJECT

private slots:
    void systemTimes();
    void systemTimesMalformed();
    void cpuFormula_data();
    void cpuFormula();
    void memory();
    void memoryFailure();
    void localFileSystems();
    void diskOneFileSystem();
    void diskSeveralSmallRoundedUp();
    void diskFailingQuery();
    void lineFormat();
    void logsAndStopsPromptly();
};

void TestDkSystemMonitor::systemTimes() {
    DkSystemTimes times;
    QVERIFY(DkOs::readSystemTimes(fixture("proc-one"), times));
    // cpu  4705 356 584 3699176 23060 0 277 0 0 0
    QCOMPARE(times.idle, quint64(3699176 + 23060));
    QCOMPARE(times.kernel, quint64(584 + 0 + 277 + 0 + 3699176 + 23060));
    QCOMPARE(times.user, quint64(4705 + 356));
}

void TestDkSystemMonitor::systemTimesMalformed() {
    DkSystemTimes times;
    QVERIFY(!DkOs::readSystemTimes(fixture("proc-broken"), times));
    QVERIFY(!DkOs::readSystemTimes(fixture("empty"), times));
}

void TestDkSystemMonitor::cpuFormula_data() {
    QTest::addColumn<quint64>("dIdle");
    QTest::addColumn<quint64>("dKernel");
    QTest::addColumn<quint64>("dUser");
    QTest::addColumn<int>("expected");
    QTest::newRow("idle") << quint64(100) << quint64(100) << quint64(0) << 0;
    QTest::newRow("busy") << quint64(0) << quint64(30) << quint64(70) << 100;
    QTest::newRow("a quarter") << quint64(75) << quint64(80) << quint64(20) << 25;
    QTest::newRow("rounded up") << quint64(299) << quint64(300) << quint64(0) << 1;
    QTest::newRow("no time passed") << quint64(0) << quint64(0) << quint64(0) << 0;
}

void TestDkSystemMonitor::cpuFormula() {
    QFETCH(quint64, dIdle);
    QFETCH(quint64, dKernel);
    QFETCH(quint64, dUser);
    QFETCH(int, expected);
    const DkSystemTimes before{1000, 5000, 7000};
    const DkSystemTimes after{1000 + dIdle, 5000 + dKernel, 7000 + dUser};
    QCOMPARE(DkSystemMonitor::cpuPercent(before, after), expected);
}

void TestDkSystemMonitor::memory() {
    DkSystemMonitor monitor(fixture("proc-one"));
    int total = 0;
    int used = 0;
    QVERIFY(monitor.sampleMemory(total, used));
    // 16303576 kB = 15921.46 MiB, 9876543 kB = 9645.06 MiB, each truncated
    QCOMPARE(total, 15921);
    QCOMPARE(used, 15921 - 9645);
}

void TestDkSystemMonitor::memoryFailure() {
    DkSystemMonitor monitor(fixture("proc-broken")); // MemAvailable missing
    int total = 0;
    int used = 0;
    QVERIFY(!monitor.sampleMemory(total, used));
    QCOMPARE(total, -1);
    QCOMPARE(used, -1);
}

void TestDkSystemMonitor::localFileSystems() {
    const QList<DkFileSystem> systems = DkOs::localFileSystems(fixture("proc-several"));
    QStringList mountPoints;
    for (const DkFileSystem& fs : systems)
        mountPoints << fs.device + QLatin1Char('=') + fs.mountPoint;
    // sda1 once (its first mount), the escaped blank decoded, overlay left out
    QCOMPARE(mountPoints, QStringList({"/dev/sda1=/", "/dev/sda2=/boot efi", "/dev/loop3=/snap/core/1",
                                       "/dev/sdb1=/media/usb"}));
}

void TestDkSystemMonitor::diskOneFileSystem() {
    DkSystemMonitor monitor(fixture("proc-one"));
    monitor.setDiskQuery(fakeDisks({{"/", {512000 * MiB, 128000 * MiB + 1}}}));
    int total = 0;
    int used = 0;
    QVERIFY(monitor.sampleDisk(total, used));
    QCOMPARE(total, 512000);
    QCOMPARE(used, 512000 - 128001);
}

void TestDkSystemMonitor::diskSeveralSmallRoundedUp() {
    DkSystemMonitor monitor(fixture("proc-several"));
    monitor.setDiskQuery(fakeDisks({{"/", {10 * MiB, 4 * MiB}},
                                    {"/boot efi", {1000, 0}},
                                    {"/snap/core/1", {MiB + 1, 0}},
                                    {"/media/usb", {1, 1}}}));
    int total = 0;
    int used = 0;
    QVERIFY(monitor.sampleDisk(total, used));
    QCOMPARE(total, 10 + 1 + 2 + 1);
    QCOMPARE(used, (10 + 1 + 2 + 1) - (4 + 0 + 0 + 1));
}

void TestDkSystemMonitor::diskFailingQuery() {
    DkSystemMonitor monitor(fixture("proc-several"));
    monitor.setDiskQuery(fakeDisks({{"/", {10 * MiB, 4 * MiB}}}));
    int total = 0;
    int used = 0;
    QVERIFY(!monitor.sampleDisk(total, used));
    QCOMPARE(total, -1);
    QCOMPARE(used, -1);
}

void TestDkSystemMonitor::lineFormat() {
    QCOMPARE(DkSystemMonitor::sampleLine(7, 15921, 6276, 14, -1),
             QStringLiteral("cpu: 7% totalMemory: 15921M usedMemory: 6276M totalDisk: 14M usedDisk: -1M"));
}

void TestDkSystemMonitor::logsAndStopsPromptly() {
    auto* monitor = new DkSystemMonitor(fixture("proc-one"));
    monitor->setDiskQuery(fakeDisks({{"/", {20 * MiB, 5 * MiB}}}));
    QPointer<DkSystemMonitor> alive(monitor);
    monitor->start(QThread::LowPriority);
    QCOMPARE(monitor->priority(), QThread::LowPriority);

    const QString expected =
        QStringLiteral(" cpu: 0% totalMemory: 15921M usedMemory: 6276M totalDisk: 20M usedDisk: 15M");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile log(DkAllCommon::getLogFilePath());
            return log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(expected);
        }(),
        20000);

    // Now inside the 60 s pause: stop() ends it without waiting that out.
    monitor->stop();
    QVERIFY(monitor->wait(5000));
    QTRY_VERIFY(alive.isNull()); // deleted through deleteLater
}

QTEST_GUILESS_MAIN(TestDkSystemMonitor)
#include "tst_dksystemmonitor.moc"
