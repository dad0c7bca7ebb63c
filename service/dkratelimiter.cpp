#include "dkratelimiter.h"

DkRateLimiter::DkRateLimiter(int limit, qint64 windowSeconds, int maxKeys)
    : m_limit(limit)
    , m_window(windowSeconds)
    , m_maxKeys(maxKeys) {}

void DkRateLimiter::pruneLocked(qint64 now) {
    while (!m_order.empty() &&
           (m_order.front().first <= now - m_window || int(m_windows.size()) > m_maxKeys)) {
        const auto it = m_windows.find(m_order.front().second);
        if (it != m_windows.end() && it->start == m_order.front().first)
            m_windows.erase(it);
        m_order.pop_front();
    }
}

void DkRateLimiter::prune(qint64 now) {
    std::lock_guard<std::mutex> guard(m_lock);
    pruneLocked(now);
}

bool DkRateLimiter::take(const QString& key, qint64 now) {
    if (m_limit <= 0)
        return true;
    std::lock_guard<std::mutex> guard(m_lock);
    pruneLocked(now);
    auto it = m_windows.find(key);
    if (it == m_windows.end() || it->start <= now - m_window) {
        // A window that ended is replaced; its old entry in the order no longer matches it.
        it = m_windows.insert(key, Window{now, 0});
        m_order.emplace_back(now, key);
        pruneLocked(now);
        it = m_windows.find(key);
        if (it == m_windows.end())
            return true; // forgotten at once: only with maxKeys 0
    }
    ++it->count;
    return it->count <= m_limit;
}

bool DkRateLimiter::exhausted(const QString& key, qint64 now) {
    if (m_limit <= 0)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_windows.constFind(key);
    return it != m_windows.constEnd() && it->start > now - m_window && it->count >= m_limit;
}

int DkRateLimiter::keys() {
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_windows.size());
}
