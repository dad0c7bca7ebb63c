#pragma once

#include "dkqnetcache.h"
#include "idkqnetcachedata.h"

#include <functional>
#include <memory>

namespace DkCore {

/**
 * A DkQNetCache that also turns the cached file into something (a picture, say) off
 * the GUI thread before the done function runs. getExtraData() is what the extra-work
 * function returned for the last completed load, or null.
 */
class DKCORE_EXPORT DkQNetCacheExt final : public DkQNetCache {
public:
    using ExtraWorkFunc = std::function<std::shared_ptr<IDkQNetCacheData>(const DkQNetCacheInfo&)>;

    DkQNetCacheExt() = default;

    void setExtraWorkFunc(ExtraWorkFunc func);
    std::shared_ptr<IDkQNetCacheData> getExtraData() const;

protected:
    void onCached(const DkQNetCacheInfo& info) override;

private:
    ExtraWorkFunc m_extraWork;
    std::shared_ptr<IDkQNetCacheData> m_extraData;
};

} // namespace DkCore
