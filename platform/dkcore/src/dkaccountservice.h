#pragma once

#include "idkaccountservice.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

class QThreadPool;

namespace DkCore {

class DkSessionStore;
struct DkApiReply;

/**
 * The account service. Lives on the GUI thread; the sign-in calls may come from any
 * thread and post their outcome here. Session state is guarded by one mutex, so the
 * getters are safe everywhere. The session id never reaches the log.
 *
 * A stored session that the service could not confirm at start() (no answer, or an answer
 * other than "not signed in") is kept: LoginSucceeded follows, with a message beginning
 * "unconfirmed:", and the user information is asked for again with a growing pause until
 * the service gives it or says the session has ended; each answer reaches the user-info
 * listeners as any refresh does.
 */
class DkAccountService final : public QObject, public IDkAccountService {
    Q_OBJECT
public:
    DkAccountService(QThreadPool* pool, DkSessionStore* store, QObject* parent = nullptr);
    ~DkAccountService() override;

    DkLoginState loginState() const override;
    void start() override;
    void logout(bool expired) override;
    DkResponseBean<bool> loginWithSsid(const QString& ssid) override;
    DkResponseBean<bool> registerWithSsid(const QString& ssid) override;
    DkResponseBean<bool> loginWithRandCode(const QString& randCode) override;
    void sessionId(QString& out) const override;
    bool userId(QString& out) const override;
    bool userInfo(DkUserInfo& out) const override;
    void refreshUserInfo() override;
    void addLoginStateListener(IDkCoreLoginStateListener* listener) override;
    void removeLoginStateListener(IDkCoreLoginStateListener* listener) override;
    void addUserInfoListener(IDkCoreUserInfoListener* listener) override;
    void removeUserInfoListener(IDkCoreUserInfoListener* listener) override;

    /** The current session id (empty when signed out), for the server's own calls. */
    QString currentSessionId() const;

    static DkUserInfo parseUserInfo(const QJsonObject& user);

signals:
    /** A session began or ended (emitted on the thread that changed it). */
    void sessionChanged();

private:
    DkResponseBean<bool> signIn(const QString& path, const QString& member, const QString& value);
    void checkStoredSession(const QByteArray& stored);
    void keepUnconfirmedSession(const QString& sessionId, const QString& userId, const QString& why);
    /** The next try at confirming a kept session: after 1 s, then doubling up to 30 s. */
    void scheduleConfirmation();
    void endConfirmation();
    void adoptSession(const QString& sessionId, const QString& userId, const DkUserInfo& info, bool store);
    void post(std::function<void()> work);
    void notifyLoginState(int type, const QString& message);
    void notifyUserInfo(bool ok, const QString& errCode);

    QThreadPool* m_pool = nullptr;
    DkSessionStore* m_store = nullptr;

    mutable QMutex m_mutex;
    int m_state = DkLoginState::NotStarted;
    QString m_sessionId;
    QString m_userId;
    DkUserInfo m_userInfo;
    bool m_hasUserInfo = false;

    static constexpr int kStartCheckTimeoutMs = 8000;
    static constexpr int kConfirmFirstDelayMs = 1000;
    static constexpr int kConfirmMaxDelayMs = 30000;
    // GUI thread: a stored session kept while the service could not confirm it.
    bool m_unconfirmed = false;
    int m_confirmAttempt = 0;
    QTimer m_confirmTimer;

    QList<IDkCoreLoginStateListener*> m_loginListeners;
    QList<IDkCoreUserInfoListener*> m_userInfoListeners;
};

} // namespace DkCore
