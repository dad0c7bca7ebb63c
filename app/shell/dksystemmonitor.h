#pragma once

#include "dksystemstats.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <functional>

/**
 * Writes one log line a minute with the processor load, the physical memory and the
 * disk space of the machine. Start it with QThread::start(QThread::LowPriority);
 * stop() ends it within moments, also in the middle of its pause or of a CPU sample.
 * The object deletes itself (deleteLater) once the thread has finished.
 */
class DkSystemMonitor final : public QThread {
    Q_OBJECT

public:
    using DiskQuery = std::function<bool(const QString& mountPoint, quint64& totalBytes, quint64& freeBytes)>;

    /** root: the tree whose /proc is read ("/" for the real machine). */
    explicit DkSystemMonitor(const QString& root = QStringLiteral("/"));

    /** Asks the loop to end and wakes it; returns at once (wait() for the end). */
    void stop();
    /** The pause between lines (60 000 ms unless a test shortens it). */
    void setInterval(int msecs) { m_intervalMs = msecs; }
    void setDiskQuery(DiskQuery query) { m_diskQuery = std::move(query); }

    bool sampleCpu(int& cpu);
    bool sampleMemory(int& total, int& used);
    bool sampleDisk(int& total, int& used);

    /** ceil(100 × (dKernel − dIdle + dUser) / (dKernel + dUser)); 0 when no time passed. */
    static int cpuPercent(const DkSystemTimes& before, const DkSystemTimes& after);
    static QString sampleLine(int cpu, int totalMemory, int usedMemory, int totalDisk, int usedDisk);

protected:
    void run() override;

private:
    /** Sleeps up to msecs; false when stop() was called. */
    bool pause(int msecs);

    QString m_root;
    int m_intervalMs = 60000;
    DiskQuery m_diskQuery;
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stopRequested = false;
};
