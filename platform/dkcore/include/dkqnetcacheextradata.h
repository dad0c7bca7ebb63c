#pragma once

#include "idkqnetcachedata.h"

namespace DkCore {

/** A value made from a cached file, with a flag telling whether making it worked
 *  (DkQNetCacheExtraData<QPixmap> for pictures). */
template <typename T> class DkQNetCacheExtraData final : public IDkQNetCacheData {
public:
    DkQNetCacheExtraData() = default;
    DkQNetCacheExtraData(bool valid, T data)
        : m_valid(valid)
        , m_data(std::move(data)) {}

    bool isValid() const { return m_valid; }
    const T& data() const { return m_data; }

private:
    bool m_valid = false;
    T m_data{};
};

} // namespace DkCore
