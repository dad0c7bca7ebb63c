#pragma once

#include "idkaccountservice.h"
#include "idkcoreserver.h"

#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <atomic>

using DkCore::DkResponseBean;

/**
 * A core service with scripted answers, for the flow's own branching. Every call is
 * recorded (name and first argument); with holdCalls set, each call waits until the
 * test releases it.
 */
class DkFakeCore final : public DkCore::IDkCoreServer, public DkCore::IDkAccountService {
public:
    DkResponseBean<QString> authUrl;
    DkResponseBean<QStringList> verifyAnswer;
    DkResponseBean<bool> needTwiceAnswer;
    DkResponseBean<QString> twiceUrlAnswer;
    DkResponseBean<bool> loginAnswer{QString(), QString(), true};
    DkResponseBean<bool> registerAnswer{QString(), QString(), true};

    std::atomic<bool> holdCalls{false};
    QSemaphore entered;
    QSemaphore release;
    std::atomic<int> finished{0};

    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    // IDkCoreServer
    DkCore::IDkAccountService& account() override { return *this; }
    DkResponseBean<QString> authUrl1() override { return answer(QStringLiteral("authUrl1"), {}, authUrl); }
    DkResponseBean<QString> authUrl4() override { return answer(QStringLiteral("authUrl4"), {}, authUrl); }
    DkResponseBean<QStringList> verifySsid(const QString& ssid) override {
        return answer(QStringLiteral("verifySsid"), ssid, verifyAnswer);
    }
    DkResponseBean<bool> needTwiceVerify(const QString&, const QString& userId) override {
        return answer(QStringLiteral("needTwiceVerify"), userId, needTwiceAnswer);
    }
    DkResponseBean<QString> twiceVerifyUrl(const QString&, const QString& userId) override {
        return answer(QStringLiteral("twiceVerifyUrl"), userId, twiceUrlAnswer);
    }
    void downloadFiles(const QStringList&, const QString&) override {}
    void cancelDownloads(const QStringList&) override {}
    void uploadFile(const QString&, const QString&, const QString&, const QString&, bool) override {}
    void setTransferReceiver(QObject*) override {}
    void cancelUpload(const QString&) override {}
    QStringList transferStates() const override { return {}; }
    void resumeTransfers() override {}
    void authorizedUrl(const QString&, QString&) override {}
    IDkProxyAuthenticator* proxyAuthenticator() override { return nullptr; }

    // IDkAccountService
    DkCore::DkLoginState loginState() const override { return {}; }
    void start() override {}
    void logout(bool) override {}
    DkResponseBean<bool> loginWithSsid(const QString& ssid) override {
        return answer(QStringLiteral("loginWithSsid"), ssid, loginAnswer);
    }
    DkResponseBean<bool> registerWithSsid(const QString& ssid) override {
        return answer(QStringLiteral("registerWithSsid"), ssid, registerAnswer);
    }
    DkResponseBean<bool> loginWithRandCode(const QString& code) override {
        return answer(QStringLiteral("loginWithRandCode"), code, loginAnswer);
    }
    void sessionId(QString&) const override {}
    bool userId(QString&) const override { return false; }
    bool userInfo(DkCore::DkUserInfo&) const override { return false; }
    void refreshUserInfo() override {}
    void addLoginStateListener(DkCore::IDkCoreLoginStateListener*) override {}
    void removeLoginStateListener(DkCore::IDkCoreLoginStateListener*) override {}
    void addUserInfoListener(DkCore::IDkCoreUserInfoListener*) override {}
    void removeUserInfoListener(DkCore::IDkCoreUserInfoListener*) override {}

private:
    template <typename T> T answer(const QString& name, const QString& argument, const T& value) {
        {
            QMutexLocker lock(&m_mutex);
            m_calls << (argument.isEmpty() ? name : name + QLatin1Char(' ') + argument);
        }
        if (holdCalls) {
            entered.release();
            release.acquire();
        }
        ++finished;
        return value;
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
};
