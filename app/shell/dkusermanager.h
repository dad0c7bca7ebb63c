#pragma once

#include "idkcoreloginstatelistener.h"
#include "idkcoreuserinfolistener.h"

#include <QString>
#include <QTime>
#include <functional>

namespace DkCore {
class IDkAccountService;
}

/**
 * The application's one listener on DkCore's sign-in state and user information: it
 * decides which top-level window the user sees and reacts to an expired sign-in.
 *
 * - LoginSucceeded: the session cookie is handed to the browser runtime, the main window
 *   replaces the login window, the user information is refreshed;
 * - LoggedOut: the cookie is cleared, the login window replaces the main window;
 * - LoginFailed: the login window.
 * A user-info answer with "InvalidAccount", "UserNotExists" or "userNotLogin" (exactly)
 * signs out silently when it is the first answer of the process, and shows the expiry
 * dialog over the main window when it comes later.
 *
 * Every sign-in reopens the tabs that the same user left open (restoreStored tells the
 * sign-in kept from the last run); only the user's own sign-out forgets them. A session
 * that expired (the dialog's or the silent sign-out) keeps them.
 *
 * Events are handled only between init() and uninit(), on the GUI thread.
 */
class DkUserManager final : public DkCore::IDkCoreLoginStateListener, public DkCore::IDkCoreUserInfoListener {
public:
    /** What the decisions lead to; instance() wires them to the window manager, the tabs and the runtime. */
    struct Actions {
        std::function<void(const QString& sessionId)> setSessionCookie;
        std::function<void()> switchToMainWindow;
        std::function<void()> switchToLoginWindow;
        std::function<void()> showExpireTip;
        std::function<void()> releaseTabs;
        /** After the main window opened, for the user signed in; restoreStored is true for
         *  the sign-in kept from the last run. */
        std::function<void(const QString& userId, bool restoreStored)> openSessionTabs;
        /** The user signed out: the tabs of this session are not to be opened again. */
        std::function<void()> forgetSessionTabs;
        /** The session ended otherwise (expired): the tabs stay stored for the same user. */
        std::function<void()> keepSessionTabs;
    };
    using AccountProvider = std::function<DkCore::IDkAccountService*()>;

    static DkUserManager& instance();

    DkUserManager(AccountProvider account, Actions actions);
    ~DkUserManager() override;
    DkUserManager(const DkUserManager&) = delete;
    DkUserManager& operator=(const DkUserManager&) = delete;

    void init();
    void uninit();
    bool isInited() const { return m_inited; }

    bool isLoggedIn() const;
    void signOut();
    void refreshUserInfo();

    /** True when event is the user's own sign-out: a LoggedOut that is neither the answer to
     *  start() (startState) nor an expiry (message "expired"). */
    static bool isOwnSignOut(const DkCore::DkLoginStateEvent& event, bool startState);
    /** True when code means that the sign-in is no longer valid (compared exactly). */
    static bool isExpiryCode(const QString& code);

    // DkCore::IDkCoreLoginStateListener
    void onLoginStateChanged(const DkCore::DkLoginStateEvent& event) override;
    // DkCore::IDkCoreUserInfoListener
    void onUserInfoRefreshed(const DkCore::DkUserInfoResult& result) override;

private:
    DkCore::IDkAccountService* account() const;

    AccountProvider m_account;
    Actions m_actions;
    bool m_inited = false;
    bool m_firstUserInfo = true;
    bool m_awaitingStartState = true; // the first login-state event answers start()
    QTime m_startTime;
};
