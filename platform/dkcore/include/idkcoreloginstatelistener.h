#pragma once

#include "dkloginstateevent.h"

namespace DkCore {

/** Told about sign-in changes, always on the GUI thread. */
class IDkCoreLoginStateListener {
public:
    virtual ~IDkCoreLoginStateListener() = default;
    virtual void onLoginStateChanged(const DkLoginStateEvent& event) = 0;
};

} // namespace DkCore
