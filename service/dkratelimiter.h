#pragma once

#include <QHash>
#include <QString>
#include <atomic>
#include <deque>
#include <mutex>

/**
 * Counts events per key (a peer address, an account) in windows of a fixed length that start
 * with a key's first event, and tells when a key passed its limit. Memory stays bounded: at
 * most maxKeys keys are remembered, each with one small record; beyond that the oldest window
 * is forgotten first. Thread-safe.
 */
class DkRateLimiter final {
public:
    /** limit events per key within windowSeconds; limit 0 never refuses (and remembers nothing). */
    DkRateLimiter(int limit, qint64 windowSeconds, int maxKeys);

    /** Counts one event for key at now; false once the key is past its limit in this window. */
    bool take(const QString& key, qint64 now);
    /** True when key has used its limit in this window (nothing is counted). */
    bool exhausted(const QString& key, qint64 now);
    /** Forgets windows that ended (also done as new keys come). */
    void prune(qint64 now);

    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }
    int keys();

private:
    struct Window {
        qint64 start = 0;
        int count = 0;
    };
    void pruneLocked(qint64 now);

    std::atomic<int> m_limit;
    const qint64 m_window;
    const int m_maxKeys;
    std::mutex m_lock;
    QHash<QString, Window> m_windows;
    // Windows in the order they started, which is also the order they end in.
    std::deque<std::pair<qint64, QString>> m_order;
};
