#pragma once

#include <QString>

namespace DkCore {

/** What loginState() returns; state is the first field. */
struct DkLoginState {
    enum State { NotStarted = 0, Checking = 1, LoggedIn = 2, LoggedOut = 3 };
    int state = NotStarted;
    QString userId; // empty unless LoggedIn
};

} // namespace DkCore
