#pragma once

#include <QString>

namespace DkCore {

/** Where a cached download ended up. */
struct DkQNetCacheInfo {
    bool success = false;
    QString localPath; // the cached file; empty unless success
    QString url;       // the URL that was loaded
};

} // namespace DkCore
