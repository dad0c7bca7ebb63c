#pragma once

#include <QString>

namespace DkCore {

/** A change of the sign-in state as the login-state listeners receive it. */
struct DkLoginStateEvent {
    enum Type { LoginSucceeded = 1, LoggedOut = 2, LoginFailed = 7 };
    int type = LoggedOut;
    QString message; // why a start-up check failed; "expired" for an expired logout; else empty
};

} // namespace DkCore
