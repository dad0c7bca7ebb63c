#pragma once

#include <QString>

namespace DkCore {

/**
 * The answer of a blocking service call. An empty errCode means success and data holds
 * the result; otherwise errCode is the service's error code (or one of DkCore's own:
 * "NetworkError" when no answer came, "BadResponse" when it was not the service's JSON) and errMsg a readable
 * text, possibly empty.
 */
template <typename T> struct DkResponseBean {
    QString errCode;
    QString errMsg;
    T data{};

    bool ok() const { return errCode.isEmpty(); }
};

} // namespace DkCore
