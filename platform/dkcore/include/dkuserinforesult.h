#pragma once

#include <QString>

namespace DkCore {

/** The outcome of refreshUserInfo() as the user-info listeners receive it. */
struct DkUserInfoResult {
    bool ok = false;
    QString errCode; // "InvalidAccount", "UserNotExists", "userNotLogin" when the sign-in is gone
};

} // namespace DkCore
