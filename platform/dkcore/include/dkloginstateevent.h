#pragma once

#include <QString>

namespace DkCore {

/** A change of the sign-in state as the login-state listeners receive it. */
struct DkLoginStateEvent {
    enum Type { LoginSucceeded = 1, LoggedOut = 2, LoginFailed = 7 };
    int type = LoggedOut;
    // Why a start-up check failed, or why a kept session is not confirmed ("unconfirmed: ..."),
    // "expired" for an expired logout; else empty.
    QString message;
};

} // namespace DkCore
