#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace DkCef {

/**
 * Hands log lines to the daily log from a thread of its own, in order and in small
 * batches, so that the bridge's round trip does not wait for the file. Lines still
 * queued at exit are written before the process ends.
 */
class DkLogQueue final
{
public:
    static DkLogQueue& instance();
    static void write(const QString& text) { instance().push(text); }

    ~DkLogQueue();
    DkLogQueue(const DkLogQueue&) = delete;
    DkLogQueue& operator=(const DkLogQueue&) = delete;

    void push(const QString& text);
    /** Returns once every line pushed so far has been written. */
    void flush();

private:
    static constexpr int BatchDelayMs = 20;

    DkLogQueue();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<QString> m_lines;
    std::thread m_thread;
    bool m_writing = false;
    bool m_idle = false;
    bool m_flushing = false;
    bool m_stop = false;
};

} // namespace DkCef
