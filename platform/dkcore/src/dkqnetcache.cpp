#include "dkqnetcache.h"

#include "dkqnetcachestore.h"

namespace DkCore {

DkQNetCache::DkQNetCache()
    : m_alive(std::make_shared<bool>(true)) {}

DkQNetCache::~DkQNetCache() {
    *m_alive = false;
}

void DkQNetCache::load(const QString& url, const QString& key) {
    const quint64 generation = ++m_generation;
    m_info = DkQNetCacheInfo{};
    m_info.url = url;
    DkQNetCacheStore& store = DkQNetCacheStore::instance();
    std::weak_ptr<bool> alive = m_alive;
    store.fetch(url, store.cachePath(url, key), [this, alive, generation, url](bool ok, const QString& path) {
        const auto stillAlive = alive.lock();
        if (!stillAlive || !*stillAlive || generation != m_generation)
            return;
        DkQNetCacheInfo info;
        info.success = ok;
        info.localPath = path;
        info.url = url;
        onCached(info);
    });
}

void DkQNetCache::setDoneFunc(std::function<void()> done) {
    m_done = std::move(done);
}

DkQNetCacheInfo DkQNetCache::getCacheInfo() const {
    return m_info;
}

void DkQNetCache::onCached(const DkQNetCacheInfo& info) {
    finish(info);
}

void DkQNetCache::finish(const DkQNetCacheInfo& info) {
    m_info = info;
    if (m_done)
        m_done();
}

} // namespace DkCore
