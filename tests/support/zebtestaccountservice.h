#pragma once

#include "dkloginstateevent.h"
#include "dkuserinforesult.h"
#include "idkaccountservice.h"
#include "idkcoreloginstatelistener.h"
#include "idkcoreuserinfolistener.h"

#include <QList>
#include <QStringList>

/**
 * An account service without a service, for tests of a class's own logic: what it knows is
 * set by the test, every call is recorded in calls (and counted), and the test sends the
 * events DkCore would send to the registered listeners.
 */
class ZebTestAccountService : public DkCore::IDkAccountService {
public:
    DkCore::DkLoginState loginState() const override { return state; }
    void start() override { calls << QStringLiteral("start"); }
    void logout(bool expired) override {
        calls << (expired ? QStringLiteral("logout(true)") : QStringLiteral("logout(false)"));
        ++logouts;
        lastLogoutExpired = expired;
    }
    DkCore::DkResponseBean<bool> loginWithSsid(const QString&) override { return {}; }
    DkCore::DkResponseBean<bool> registerWithSsid(const QString&) override { return {}; }
    DkCore::DkResponseBean<bool> loginWithRandCode(const QString&) override { return {}; }
    void sessionId(QString& out) const override { out = session; }
    bool userId(QString& out) const override {
        out = user;
        return !user.isEmpty();
    }
    bool userInfo(DkCore::DkUserInfo& out) const override {
        if (hasInfo)
            out = info;
        return hasInfo;
    }
    void refreshUserInfo() override {
        calls << QStringLiteral("refreshUserInfo");
        ++refreshes;
    }
    void addLoginStateListener(DkCore::IDkCoreLoginStateListener* listener) override {
        calls << QStringLiteral("addLoginStateListener");
        loginListeners.append(listener);
    }
    void removeLoginStateListener(DkCore::IDkCoreLoginStateListener* listener) override {
        calls << QStringLiteral("removeLoginStateListener");
        loginListeners.removeAll(listener);
    }
    void addUserInfoListener(DkCore::IDkCoreUserInfoListener* listener) override {
        calls << QStringLiteral("addUserInfoListener");
        userInfoListeners.append(listener);
    }
    void removeUserInfoListener(DkCore::IDkCoreUserInfoListener* listener) override {
        calls << QStringLiteral("removeUserInfoListener");
        userInfoListeners.removeAll(listener);
    }

    /** A signed-in user with a display name (user id "u1"). */
    void signIn(const QString& name, const QString& avatarUrl = QString()) {
        state.state = DkCore::DkLoginState::LoggedIn;
        state.userId = QStringLiteral("u1");
        user = QStringLiteral("u1");
        info.displayName = name;
        info.userId = user;
        info.avatarUrl = avatarUrl;
        hasInfo = true;
    }
    /** What DkCore tells the login-state listeners. */
    void sendLogin(int type, const QString& message = QString()) {
        DkCore::DkLoginStateEvent event;
        event.type = type;
        event.message = message;
        for (DkCore::IDkCoreLoginStateListener* listener : QList(loginListeners))
            listener->onLoginStateChanged(event);
    }
    /** What DkCore tells the user-info listeners after a refresh. */
    void sendUserInfo(bool ok, const QString& code = QString()) {
        DkCore::DkUserInfoResult result;
        result.ok = ok;
        result.errCode = code;
        for (DkCore::IDkCoreUserInfoListener* listener : QList(userInfoListeners))
            listener->onUserInfoRefreshed(result);
    }

    DkCore::DkLoginState state;
    QString user;
    QString session;
    DkCore::DkUserInfo info;
    bool hasInfo = false;
    QStringList calls;
    int refreshes = 0;
    int logouts = 0;
    bool lastLogoutExpired = false;
    QList<DkCore::IDkCoreLoginStateListener*> loginListeners;
    QList<DkCore::IDkCoreUserInfoListener*> userInfoListeners;
};
