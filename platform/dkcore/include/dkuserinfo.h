#pragma once

#include <QString>

namespace DkCore {

/** The signed-in user as the service describes them. */
struct DkUserInfo {
    QString displayName;
    QString userId;
    QString account;   // the phone number or e-mail address the user signed in with, may be empty
    QString avatarUrl; // absolute URL of the picture, may be empty
    QString vipLevel;  // membership level as text, "0" when none
};

} // namespace DkCore
