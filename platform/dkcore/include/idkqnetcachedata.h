#pragma once

namespace DkCore {

/** What an extra-work function of DkQNetCacheExt makes out of a cached file. */
class IDkQNetCacheData {
public:
    virtual ~IDkQNetCacheData() = default;
};

} // namespace DkCore
