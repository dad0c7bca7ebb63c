#pragma once

#include "dkloginstate.h"
#include "dkresponsebean.h"
#include "dkuserinfo.h"

#include <QString>

namespace DkCore {

class IDkCoreLoginStateListener;
class IDkCoreUserInfoListener;

/**
 * The signed-in user's session.
 *
 * start(), logout(), refreshUserInfo() and the listener calls belong to the GUI thread;
 * their outcome reaches the listeners later, on the GUI thread. The three sign-in
 * calls block and are meant for worker threads; a success also reaches the login-state
 * listeners as LoginSucceeded. The getters are safe from any thread.
 */
class IDkAccountService {
public:
    virtual ~IDkAccountService() = default;

    virtual DkLoginState loginState() const = 0;

    /** Checks the stored session with the service: LoginSucceeded, LoginFailed with a
     *  message when the service says it has ended, or LoggedOut when nothing is stored.
     *  A session the service could not confirm (unreachable) is kept: LoginSucceeded with
     *  a message, the user information following once the service answers again. */
    virtual void start() = 0;

    /** Ends the session (on the service too unless expired) and forgets it; LoggedOut follows. */
    virtual void logout(bool expired) = 0;

    virtual DkResponseBean<bool> loginWithSsid(const QString& ssid) = 0;
    virtual DkResponseBean<bool> registerWithSsid(const QString& ssid) = 0;
    virtual DkResponseBean<bool> loginWithRandCode(const QString& randCode) = 0;

    /** The session cookie value; empty when nobody is signed in. */
    virtual void sessionId(QString& out) const = 0;
    virtual bool userId(QString& out) const = 0;
    virtual bool userInfo(DkUserInfo& out) const = 0;

    /** Asks the service for the user again; the user-info listeners hear the outcome. */
    virtual void refreshUserInfo() = 0;

    virtual void addLoginStateListener(IDkCoreLoginStateListener* listener) = 0;
    virtual void removeLoginStateListener(IDkCoreLoginStateListener* listener) = 0;
    virtual void addUserInfoListener(IDkCoreUserInfoListener* listener) = 0;
    virtual void removeUserInfoListener(IDkCoreUserInfoListener* listener) = 0;
};

} // namespace DkCore
