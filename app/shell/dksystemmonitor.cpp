#include "dksystemmonitor.h"

#include "dklog.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <cmath>

namespace {

constexpr quint64 kMiB = quint64(1) << 20;
constexpr int kCpuWindowMs = 500;

quint64 ceilMiB(quint64 bytes) {
    return (bytes + kMiB - 1) / kMiB;
}

} // namespace

DkSystemMonitor::DkSystemMonitor(const QString& root)
    : m_root(root)
    , m_diskQuery(&DkOs::queryFileSystemSpace) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void DkSystemMonitor::stop() {
    QMutexLocker locker(&m_mutex);
    m_stopRequested = true;
    m_wake.wakeAll();
}

bool DkSystemMonitor::pause(int msecs) {
    QMutexLocker locker(&m_mutex);
    QDeadlineTimer deadline(msecs);
    while (!m_stopRequested && !deadline.hasExpired())
        m_wake.wait(&m_mutex, deadline);
    return !m_stopRequested;
}

void DkSystemMonitor::run() {
    do {
        int cpu = 0;
        int totalMemory = 0;
        int usedMemory = 0;
        int totalDisk = 0;
        int usedDisk = 0;
        sampleCpu(cpu);
        sampleMemory(totalMemory, usedMemory);
        sampleDisk(totalDisk, usedDisk);
        {
            QMutexLocker locker(&m_mutex);
            if (m_stopRequested)
                break; // a sample cut short by stop() is not logged
        }
        DkAllCommon::writeLog(sampleLine(cpu, totalMemory, usedMemory, totalDisk, usedDisk));
    } while (pause(m_intervalMs));
}

int DkSystemMonitor::cpuPercent(const DkSystemTimes& before, const DkSystemTimes& after) {
    const double idle = double(after.idle) - double(before.idle);
    const double kernel = double(after.kernel) - double(before.kernel);
    const double user = double(after.user) - double(before.user);
    if (kernel + user <= 0)
        return 0;
    return int(std::ceil(100.0 * (kernel - idle + user) / (kernel + user)));
}

QString DkSystemMonitor::sampleLine(int cpu, int totalMemory, int usedMemory, int totalDisk, int usedDisk) {
    return QStringLiteral("cpu: %1% totalMemory: %2M usedMemory: %3M totalDisk: %4M usedDisk: %5M")
        .arg(cpu)
        .arg(totalMemory)
        .arg(usedMemory)
        .arg(totalDisk)
        .arg(usedDisk);
}

bool DkSystemMonitor::sampleCpu(int& cpu) {
    DkSystemTimes before;
    DkSystemTimes after;
    const bool first = DkOs::readSystemTimes(m_root, before);
    pause(kCpuWindowMs);
    const bool second = DkOs::readSystemTimes(m_root, after);
    if (!first || !second) {
        cpu = -1;
        return false;
    }
    cpu = cpuPercent(before, after);
    return true;
}

bool DkSystemMonitor::sampleMemory(int& total, int& used) {
    DkMemoryStatus status;
    if (!DkOs::readMemoryStatus(m_root, status)) {
        total = -1;
        used = -1;
        return false;
    }
    total = int(status.totalBytes / kMiB);
    used = total - int(status.availableBytes / kMiB);
    return true;
}

bool DkSystemMonitor::sampleDisk(int& total, int& used) {
    quint64 totalSum = 0;
    quint64 freeSum = 0;
    for (const DkFileSystem& fs : DkOs::localFileSystems(m_root)) {
        quint64 size = 0;
        quint64 free = 0;
        if (!m_diskQuery || !m_diskQuery(fs.mountPoint, size, free)) {
            qDebug() << "GetDiskFreeSpaceEx Filed!" << fs.mountPoint;
            total = -1;
            used = -1;
            return false;
        }
        totalSum += ceilMiB(size);
        freeSum += ceilMiB(free);
    }
    total = int(totalSum);
    used = int(totalSum - freeSum);
    return true;
}
