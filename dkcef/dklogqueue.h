#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace DkCef {

/**
 * Hands log lines to the daily log from a thread of its own, in order and in small
 * batches, so that the bridge's round trip does not wait for the file. Lines still
 * queued at exit are written before the process ends.
 *
 * Every line is also kept, time-stamped as it was pushed, in a fixed journal of the
 * most recent lines, which writePendingAfterCrash() reads without locking or allocating:
 * a fatal-signal handler calls it so that the last lines before a crash reach the log.
 */
class DkLogQueue final {
public:
    static DkLogQueue& instance();
    static void write(const QString& text) { instance().push(text); }

    ~DkLogQueue();
    DkLogQueue(const DkLogQueue&) = delete;
    DkLogQueue& operator=(const DkLogQueue&) = delete;

    void push(const QString& text);
    /** Returns once every line pushed so far has been written. */
    void flush();

    /**
     * Appends the lines pushed but not yet written to the log file, each with one
     * write, and stops the writer thread from writing anything after them. Only
     * async-signal-safe calls: meant for a fatal-signal handler. A line the writer was
     * writing at that moment may appear twice; lines longer than the journal's slot
     * are cut and end with "...".
     */
    static void writePendingAfterCrash() noexcept;

private:
    static constexpr int BatchDelayMs = 20;

    DkLogQueue();
    void run();
    void notePath(const QDate& today);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<std::pair<std::uint64_t, QByteArray>> m_lines;
    std::thread m_thread;
    std::uint64_t m_pushed = 0;
    QDate m_pathDate;
    bool m_writing = false;
    bool m_idle = false;
    bool m_flushing = false;
    bool m_stop = false;
};

} // namespace DkCef
