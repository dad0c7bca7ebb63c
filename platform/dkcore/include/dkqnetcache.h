#pragma once

#include "dkcoreexport.h"
#include "dkqnetcacheinfo.h"

#include <functional>
#include <memory>

namespace DkCore {

class DkQNetCacheRequest;

/**
 * Downloads a URL once into the cache folder below the client's root folder and tells
 * the done function, on the GUI thread, when the file is there (or the download failed).
 *
 * Create, use and destroy it on the GUI thread. A URL already in the cache completes
 * without network traffic; loads of one URL by several caches share one download. A
 * second load() replaces the first: only its outcome reaches the done function.
 * Destroying the cache drops a pending outcome; the done function is then not called.
 */
class DKCORE_EXPORT DkQNetCache {
public:
    DkQNetCache();
    virtual ~DkQNetCache();

    DkQNetCache(const DkQNetCache&) = delete;
    DkQNetCache& operator=(const DkQNetCache&) = delete;

    /** key names the cache entry; empty: derived from url. Only http and https URLs load. */
    void load(const QString& url, const QString& key);
    void setDoneFunc(std::function<void()> done);
    DkQNetCacheInfo getCacheInfo() const;

protected:
    /** Runs on the GUI thread once the file is cached; calls the done function. */
    virtual void onCached(const DkQNetCacheInfo& info);
    void finish(const DkQNetCacheInfo& info);
    quint64 generation() const { return m_generation; }
    std::weak_ptr<bool> aliveFlag() const { return m_alive; }

private:
    std::function<void()> m_done;
    DkQNetCacheInfo m_info;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive;
};

} // namespace DkCore
