#pragma once

#include "dkuserinforesult.h"

namespace DkCore {

/** Told when a user-info refresh has finished, always on the GUI thread. */
class IDkCoreUserInfoListener {
public:
    virtual ~IDkCoreUserInfoListener() = default;
    virtual void onUserInfoRefreshed(const DkUserInfoResult& result) = 0;
};

} // namespace DkCore
