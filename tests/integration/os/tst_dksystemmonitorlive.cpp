#include "dksystemmonitor.h"

#include <QtTest>
#include <cmath>

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

// The monitor's figures against free(1) and df(1) on this machine.
class TestDkSystemMonitorLive : public QObject {
    Q_OBJECT

private slots:
    void memoryAgreesWithFree();
    void diskAgreesWithDf();
    void cpuInRange();
};

void TestDkSystemMonitorLive::memoryAgreesWithFree() {
    const QString output = run(QStringLiteral("free"), {QStringLiteral("-b")});
    QVERIFY(!output.isEmpty());
    const QStringList mem = output.split(QLatin1Char('\n'))
                                .filter(QRegularExpression(QStringLiteral("^Mem:")))
                                .value(0)
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QVERIFY(mem.size() >= 7);
    const qint64 total = mem.at(1).toLongLong();
    const qint64 available = mem.at(6).toLongLong();

    DkSystemMonitor monitor;
    int totalMiB = 0;
    int usedMiB = 0;
    QVERIFY(monitor.sampleMemory(totalMiB, usedMiB));
    QCOMPARE(totalMiB, int(total >> 20));
    // Available memory moves between the two readings; allow a little drift.
    const int expectedUsed = int(total >> 20) - int(available >> 20);
    QVERIFY2(std::abs(usedMiB - expectedUsed) <= 64,
             qPrintable(QStringLiteral("monitor %1 MiB, free %2 MiB").arg(usedMiB).arg(expectedUsed)));
}

void TestDkSystemMonitorLive::diskAgreesWithDf() {
    const QString output =
        run(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=source,size,used,avail")});
    QVERIFY(!output.isEmpty());
    // df's Used is size minus the free blocks (reserved ones included), as the monitor counts.
    qint64 totalSum = 0;
    qint64 freeSum = 0;
    QSet<QString> seen;
    for (const QString& line : output.split(QLatin1Char('\n')).mid(1)) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 3 || !fields.at(0).startsWith(QLatin1String("/dev/")) ||
            seen.contains(fields.at(0)))
            continue;
        seen.insert(fields.at(0));
        const qint64 size = fields.at(1).toLongLong();
        const qint64 used = fields.at(2).toLongLong();
        totalSum += (size + (1 << 20) - 1) >> 20;
        freeSum += (size - used + (1 << 20) - 1) >> 20;
    }
    QVERIFY2(!seen.isEmpty(), qPrintable(output));

    DkSystemMonitor monitor;
    int total = 0;
    int used = 0;
    QVERIFY(monitor.sampleDisk(total, used));
    QCOMPARE(total, int(totalSum));
    // Other processes write while the two are read.
    QVERIFY2(std::abs(used - int(totalSum - freeSum)) <= 64,
             qPrintable(QStringLiteral("monitor %1 MiB, df %2 MiB").arg(used).arg(totalSum - freeSum)));
}

void TestDkSystemMonitorLive::cpuInRange() {
    DkSystemMonitor monitor;
    int cpu = -1;
    QVERIFY(monitor.sampleCpu(cpu));
    QVERIFY2(cpu >= 0 && cpu <= 100, qPrintable(QString::number(cpu)));
}

QTEST_GUILESS_MAIN(TestDkSystemMonitorLive)
#include "tst_dksystemmonitorlive.moc"
