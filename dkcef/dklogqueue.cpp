#include "dklogqueue.h"

#include "dklog.h"

namespace DkCef {

DkLogQueue::DkLogQueue()
{
    // The log's own process-wide state is made first, so that it outlives this queue.
    DkAllCommon::getLogFilePath();
}

DkLogQueue& DkLogQueue::instance()
{
    static DkLogQueue queue;
    return queue;
}

DkLogQueue::~DkLogQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DkLogQueue::push(const QString& text)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) {
            DkAllCommon::writeLog(text);
            return;
        }
        // Only the first line of a batch wakes the writer; the rest ride along.
        wake = m_lines.empty() && m_idle;
        m_lines.push_back(text);
        if (!m_thread.joinable()) {
            m_idle = false;
            m_thread = std::thread(&DkLogQueue::run, this);
        }
    }
    if (wake)
        m_wake.notify_one();
}

void DkLogQueue::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_stop)
        return;
    m_flushing = true;
    m_wake.notify_all();
    // The writer clears the request once it has written everything queued before it.
    m_drained.wait(lock, [this] { return !m_flushing; });
}

void DkLogQueue::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_idle = true;
        m_wake.wait(lock, [this] { return m_stop || m_flushing || !m_lines.empty(); });
        m_idle = false;
        // Lines that come in a burst (a page's requests and their answers) go out together.
        m_wake.wait_for(lock, std::chrono::milliseconds(BatchDelayMs), [this] { return m_stop || m_flushing; });
        while (!m_lines.empty()) {
            const QString line = std::move(m_lines.front());
            m_lines.pop_front();
            m_writing = true;
            lock.unlock();
            DkAllCommon::writeLog(line);
            lock.lock();
            m_writing = false;
        }
        m_flushing = false;
        m_drained.notify_all();
        if (m_stop)
            return;
    }
}

} // namespace DkCef
