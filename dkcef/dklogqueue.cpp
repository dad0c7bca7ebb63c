#include "dklogqueue.h"

#include "dklog.h"

#include <QDateTime>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DkCef {

namespace {

// The journal: the latest lines in fixed slots, each published by its sequence number
// once its bytes are in place (0 while a pusher fills it).
constexpr int kSlots = 512;
constexpr std::size_t kSlotBytes = 496;

struct JournalSlot {
    std::atomic<std::uint64_t> seq{0};
    std::atomic<std::uint32_t> size{0};
    char bytes[kSlotBytes];
};

JournalSlot s_journal[kSlots];
// Every line up to this number is in the file.
std::atomic<std::uint64_t> s_written{0};
std::atomic<std::uint64_t> s_lastPushed{0};
std::atomic<bool> s_crashed{false};
// The log file of the latest push, in one of two buffers so that a reader never sees
// one half written.
char s_logPath[2][PATH_MAX];
std::atomic<int> s_logPathIndex{-1};

void keepInJournal(std::uint64_t seq, const QByteArray& line) {
    JournalSlot& slot = s_journal[seq % kSlots];
    slot.seq.store(0, std::memory_order_release);
    std::size_t size = std::min<std::size_t>(std::size_t(line.size()), kSlotBytes);
    std::memcpy(slot.bytes, line.constData(), size);
    if (size < std::size_t(line.size()))
        std::memcpy(slot.bytes + kSlotBytes - 4, "...\n", 4);
    slot.size.store(std::uint32_t(size), std::memory_order_relaxed);
    slot.seq.store(seq, std::memory_order_release);
    s_lastPushed.store(seq, std::memory_order_release);
}

} // namespace

DkLogQueue::DkLogQueue() {
    // The log's own process-wide state is made first, so that it outlives this queue.
    DkAllCommon::getLogFilePath();
}

DkLogQueue& DkLogQueue::instance() {
    static DkLogQueue queue;
    return queue;
}

DkLogQueue::~DkLogQueue() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DkLogQueue::notePath(const QDate& today) {
    if (m_pathDate == today)
        return;
    const QByteArray path = QFile::encodeName(DkAllCommon::getLogFilePath());
    if (path.isEmpty() || path.size() >= PATH_MAX)
        return;
    const int next = s_logPathIndex.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    std::memcpy(s_logPath[next], path.constData(), std::size_t(path.size()) + 1);
    s_logPathIndex.store(next, std::memory_order_release);
    m_pathDate = today;
}

void DkLogQueue::push(const QString& text) {
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray line = DkAllCommon::logLine(now.time(), text).toUtf8();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) {
            DkAllCommon::appendLogLine(line);
            return;
        }
        notePath(now.date());
        const std::uint64_t seq = ++m_pushed;
        keepInJournal(seq, line);
        // Only the first line of a batch wakes the writer; the rest ride along.
        wake = m_lines.empty() && m_idle;
        m_lines.emplace_back(seq, line);
        if (!m_thread.joinable()) {
            m_idle = false;
            m_thread = std::thread(&DkLogQueue::run, this);
        }
    }
    if (wake)
        m_wake.notify_one();
}

void DkLogQueue::flush() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_stop)
        return;
    m_flushing = true;
    m_wake.notify_all();
    // The writer clears the request once it has written everything queued before it.
    m_drained.wait(lock, [this] { return !m_flushing; });
}

void DkLogQueue::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_idle = true;
        m_wake.wait(lock, [this] { return m_stop || m_flushing || !m_lines.empty(); });
        m_idle = false;
        // Lines that come in a burst (a page's requests and their answers) go out together.
        m_wake.wait_for(lock, std::chrono::milliseconds(BatchDelayMs),
                        [this] { return m_stop || m_flushing; });
        while (!m_lines.empty()) {
            const auto [seq, line] = std::move(m_lines.front());
            m_lines.pop_front();
            // After a crash the handler has written what was left; nothing more goes out.
            if (s_crashed.load(std::memory_order_acquire))
                continue;
            m_writing = true;
            lock.unlock();
            DkAllCommon::appendLogLine(line);
            s_written.store(seq, std::memory_order_release);
            lock.lock();
            m_writing = false;
        }
        m_flushing = false;
        m_drained.notify_all();
        if (m_stop)
            return;
    }
}

void DkLogQueue::writePendingAfterCrash() noexcept {
    if (s_crashed.exchange(true))
        return;
    const int pathIndex = s_logPathIndex.load(std::memory_order_acquire);
    if (pathIndex < 0)
        return; // nothing was ever pushed
    const std::uint64_t last = s_lastPushed.load(std::memory_order_acquire);
    std::uint64_t seq = s_written.load(std::memory_order_acquire) + 1;
    // Lines older than the journal are gone; the newest ones are the ones that matter.
    if (last >= std::uint64_t(kSlots) && seq <= last - kSlots)
        seq = last - kSlots + 1;
    const int fd = ::open(s_logPath[pathIndex], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char copy[kSlotBytes];
    for (; seq <= last; ++seq) {
        const JournalSlot& slot = s_journal[seq % kSlots];
        if (slot.seq.load(std::memory_order_acquire) != seq)
            continue; // being filled, or already replaced by a newer line
        const std::uint32_t size = slot.size.load(std::memory_order_relaxed);
        std::memcpy(copy, slot.bytes, size);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.seq.load(std::memory_order_relaxed) != seq)
            continue;
        ssize_t n;
        do {
            n = ::write(fd, copy, size);
        } while (n < 0 && errno == EINTR);
    }
    ::close(fd);
}

} // namespace DkCef
