#pragma once

#include "dkuserinforesult.h"
#include "idkaccountservice.h"
#include "idkcoreuserinfolistener.h"

#include <QList>

/** An account service without a service: what it knows is set by the test. */
class FakeAccountService : public DkCore::IDkAccountService {
public:
    DkCore::DkLoginState loginState() const override { return state; }
    void start() override {}
    void logout(bool expired) override {
        ++logouts;
        lastLogoutExpired = expired;
    }
    DkCore::DkResponseBean<bool> loginWithSsid(const QString&) override { return {}; }
    DkCore::DkResponseBean<bool> registerWithSsid(const QString&) override { return {}; }
    DkCore::DkResponseBean<bool> loginWithRandCode(const QString&) override { return {}; }
    void sessionId(QString& out) const override { out.clear(); }
    bool userId(QString& out) const override {
        out = info.userId;
        return hasInfo;
    }
    bool userInfo(DkCore::DkUserInfo& out) const override {
        if (hasInfo)
            out = info;
        return hasInfo;
    }
    void refreshUserInfo() override { ++refreshes; }
    void addLoginStateListener(DkCore::IDkCoreLoginStateListener*) override {}
    void removeLoginStateListener(DkCore::IDkCoreLoginStateListener*) override {}
    void addUserInfoListener(DkCore::IDkCoreUserInfoListener* listener) override {
        listeners.append(listener);
    }
    void removeUserInfoListener(DkCore::IDkCoreUserInfoListener* listener) override {
        listeners.removeAll(listener);
    }

    /** What the account service tells its listeners after a refresh. */
    void answerRefresh(bool ok) {
        DkCore::DkUserInfoResult result;
        result.ok = ok;
        for (DkCore::IDkCoreUserInfoListener* listener : QList(listeners))
            listener->onUserInfoRefreshed(result);
    }

    void signIn(const QString& name, const QString& avatarUrl = QString()) {
        state.state = DkCore::DkLoginState::LoggedIn;
        state.userId = QStringLiteral("u1");
        info.displayName = name;
        info.userId = QStringLiteral("u1");
        info.avatarUrl = avatarUrl;
        hasInfo = true;
    }

    DkCore::DkLoginState state;
    DkCore::DkUserInfo info;
    bool hasInfo = false;
    int refreshes = 0;
    int logouts = 0;
    bool lastLogoutExpired = false;
    QList<DkCore::IDkCoreUserInfoListener*> listeners;
};
