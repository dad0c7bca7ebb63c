#include "dkaccountservice.h"

#include "dkapi.h"
#include "dklog.h"
#include "dksessionstore.h"
#include "dksettings.h"
#include "idkcoreloginstatelistener.h"
#include "idkcoreuserinfolistener.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThreadPool>
#include <algorithm>

namespace DkCore {

namespace {

const char kUserNotLogin[] = "userNotLogin";

// The service's own word that this session is no longer signed in.
bool isSignedOutAnswer(const DkApiReply& reply) {
    return reply.errCode == QLatin1String(kUserNotLogin) ||
           reply.errCode == QLatin1String("InvalidAccount") ||
           reply.errCode == QLatin1String("UserNotExists");
}

// Every listener hears it, unless a callback before it removed it.
template <class Listener, class Call> void notifyEach(const QList<Listener*>& listeners, Call call) {
    const QList<Listener*> hearing = listeners;
    for (Listener* listener : hearing) {
        if (listeners.contains(listener))
            call(listener);
    }
}

QByteArray storedForm(const QString& sessionId, const QString& userId) {
    QJsonObject object;
    object.insert(QStringLiteral("sessionId"), sessionId);
    object.insert(QStringLiteral("userid"), userId);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

DkAccountService::DkAccountService(QThreadPool* pool, DkSessionStore* store, QObject* parent)
    : QObject(parent)
    , m_pool(pool)
    , m_store(store) {
    m_confirmTimer.setSingleShot(true);
    connect(&m_confirmTimer, &QTimer::timeout, this, &DkAccountService::refreshUserInfo);
}

DkAccountService::~DkAccountService() = default;

DkUserInfo DkAccountService::parseUserInfo(const QJsonObject& user) {
    DkUserInfo info;
    info.displayName = DkApi::fieldText(user, "displayName");
    info.userId = DkApi::fieldText(user, "userid");
    info.account = DkApi::fieldText(user, "account");
    info.avatarUrl = DkApi::fieldText(user, "avatarUrl");
    info.vipLevel = DkApi::fieldText(user, "vipLevel");
    return info;
}

DkLoginState DkAccountService::loginState() const {
    QMutexLocker lock(&m_mutex);
    DkLoginState state;
    state.state = m_state;
    if (m_state == DkLoginState::LoggedIn)
        state.userId = m_userId;
    return state;
}

void DkAccountService::start() {
    {
        QMutexLocker lock(&m_mutex);
        if (m_state == DkLoginState::Checking || m_state == DkLoginState::LoggedIn)
            return;
        m_state = DkLoginState::Checking;
    }
    m_store->read([this](const QByteArray& stored) { checkStoredSession(stored); });
}

void DkAccountService::checkStoredSession(const QByteArray& stored) {
    const QJsonObject object = QJsonDocument::fromJson(stored).object();
    const QString sessionId = object.value(QLatin1String("sessionId")).toString();
    if (sessionId.isEmpty()) {
        if (!stored.isEmpty()) {
            DkAllCommon::writeLog(QStringLiteral("account: the stored session is unreadable, removing it"));
            m_store->remove();
        }
        {
            QMutexLocker lock(&m_mutex);
            if (m_state != DkLoginState::Checking)
                return;
            m_state = DkLoginState::LoggedOut;
        }
        notifyLoginState(DkLoginStateEvent::LoggedOut, QString());
        return;
    }
    const QString storedUserId = DkApi::fieldText(object, "userid");
    m_pool->start([this, sessionId, storedUserId] {
        const QString origin = DkAllCommon::accountOrigin();
        // Nothing is shown until this answer: a service that takes the connection and stays
        // silent opens the main window offline after kStartCheckTimeoutMs, not after 30 s.
        const DkApiReply session = DkApi::call("GET", origin, QStringLiteral("/api/v1/session"), {},
                                               sessionId, {}, kStartCheckTimeoutMs);
        DkApiReply user;
        if (session.ok())
            user = DkApi::call("GET", origin, QStringLiteral("/api/v1/user/info"), {}, sessionId, {},
                               kStartCheckTimeoutMs);
        post([this, sessionId, storedUserId, session, user] {
            {
                QMutexLocker lock(&m_mutex);
                if (m_state != DkLoginState::Checking)
                    return; // a sign-in overtook the check
            }
            if (session.ok()) {
                const DkUserInfo info = user.ok() ? parseUserInfo(user.data) : DkUserInfo{};
                adoptSession(sessionId, DkApi::fieldText(session.data, "userid"), info, false);
                {
                    QMutexLocker lock(&m_mutex);
                    m_hasUserInfo = user.ok();
                }
                DkAllCommon::writeLog(QStringLiteral("account: stored session accepted"));
                notifyLoginState(DkLoginStateEvent::LoginSucceeded, QString());
                return;
            }
            if (!isSignedOutAnswer(session)) {
                keepUnconfirmedSession(sessionId, storedUserId, session.errCode);
                return;
            }
            m_store->remove();
            {
                QMutexLocker lock(&m_mutex);
                m_state = DkLoginState::LoggedOut;
            }
            const QString message = QStringLiteral("stored session not accepted: %1").arg(session.errCode);
            DkAllCommon::writeLog(QStringLiteral("account: ") + message);
            notifyLoginState(DkLoginStateEvent::LoginFailed, message);
        });
    });
}

// Only the service's own "not signed in" ends a stored session: when the service cannot be
// reached, or answers something else, the user stays signed in with what was stored, and
// the user information is asked for again until the service has confirmed the session.
void DkAccountService::keepUnconfirmedSession(const QString& sessionId, const QString& userId,
                                              const QString& why) {
    adoptSession(sessionId, userId, DkUserInfo{}, false);
    m_unconfirmed = true;
    m_confirmAttempt = 0;
    DkAllCommon::writeLog(
        QStringLiteral(
            "account: the service did not confirm the stored session (%1): kept, asked again later")
            .arg(why));
    notifyLoginState(DkLoginStateEvent::LoginSucceeded, QStringLiteral("unconfirmed: ") + why);
    scheduleConfirmation();
}

void DkAccountService::scheduleConfirmation() {
    if (!m_unconfirmed || m_confirmTimer.isActive())
        return;
    m_confirmTimer.start(std::min(kConfirmFirstDelayMs << std::min(m_confirmAttempt, 8), kConfirmMaxDelayMs));
    ++m_confirmAttempt;
}

void DkAccountService::logout(bool expired) {
    QString sessionId;
    {
        QMutexLocker lock(&m_mutex);
        sessionId = m_sessionId;
        m_sessionId.clear();
        m_userId.clear();
        m_userInfo = DkUserInfo{};
        m_hasUserInfo = false;
        m_state = DkLoginState::LoggedOut;
    }
    endConfirmation();
    emit sessionChanged();
    m_store->remove();
    if (!expired && !sessionId.isEmpty()) {
        m_pool->start([sessionId] {
            const DkApiReply reply = DkApi::call("DELETE", DkAllCommon::accountOrigin(),
                                                 QStringLiteral("/api/v1/session"), {}, sessionId);
            if (!reply.ok())
                DkAllCommon::writeLog(QStringLiteral("account: ending the session failed: ") + reply.errCode);
        });
    }
    DkAllCommon::writeLog(expired ? QStringLiteral("account: logout (expired)")
                                  : QStringLiteral("account: logout"));
    post([this, expired] {
        notifyLoginState(DkLoginStateEvent::LoggedOut, expired ? QStringLiteral("expired") : QString());
    });
}

DkResponseBean<bool> DkAccountService::loginWithSsid(const QString& ssid) {
    return signIn(QStringLiteral("/api/v1/session/ssid"), QStringLiteral("ssid"), ssid);
}

DkResponseBean<bool> DkAccountService::registerWithSsid(const QString& ssid) {
    return signIn(QStringLiteral("/api/v1/session/register"), QStringLiteral("ssid"), ssid);
}

DkResponseBean<bool> DkAccountService::loginWithRandCode(const QString& randCode) {
    return signIn(QStringLiteral("/api/v1/session/randcode"), QStringLiteral("randCode"), randCode);
}

DkResponseBean<bool> DkAccountService::signIn(const QString& path, const QString& member,
                                              const QString& value) {
    DkResponseBean<bool> result;
    QJsonObject body;
    body.insert(member, value);
    const DkApiReply reply = DkApi::call("POST", DkAllCommon::accountOrigin(), path, body);
    if (!reply.ok()) {
        DkAllCommon::writeLog(QStringLiteral("account: sign-in at %1 failed: %2").arg(path, reply.errCode));
        return DkApi::failure<bool>(reply);
    }
    const QString sessionId = reply.data.value(QLatin1String("sessionId")).toString();
    const QString userId = DkApi::fieldText(reply.data, "userid");
    if (sessionId.isEmpty() || userId.isEmpty()) {
        result.errCode = QLatin1String(DkApi::kBadResponse);
        DkAllCommon::writeLog(QStringLiteral("account: sign-in answer without a session"));
        return result;
    }
    const DkUserInfo info = parseUserInfo(reply.data.value(QLatin1String("user")).toObject());
    adoptSession(sessionId, userId, info, true);
    {
        QMutexLocker lock(&m_mutex);
        m_hasUserInfo = true;
    }
    DkAllCommon::writeLog(QStringLiteral("account: signed in as user ") + userId);
    post([this] {
        endConfirmation(); // a new session: nothing stored is left to confirm
        notifyLoginState(DkLoginStateEvent::LoginSucceeded, QString());
    });
    result.data = true;
    return result;
}

void DkAccountService::adoptSession(const QString& sessionId, const QString& userId, const DkUserInfo& info,
                                    bool store) {
    {
        QMutexLocker lock(&m_mutex);
        m_sessionId = sessionId;
        m_userId = userId;
        m_userInfo = info;
        if (m_userInfo.userId.isEmpty())
            m_userInfo.userId = userId;
        m_state = DkLoginState::LoggedIn;
    }
    emit sessionChanged();
    if (store) {
        const QByteArray secret = storedForm(sessionId, userId);
        post([this, secret] { m_store->write(secret); });
    }
}

void DkAccountService::sessionId(QString& out) const {
    QMutexLocker lock(&m_mutex);
    out = m_sessionId;
}

QString DkAccountService::currentSessionId() const {
    QMutexLocker lock(&m_mutex);
    return m_sessionId;
}

bool DkAccountService::userId(QString& out) const {
    QMutexLocker lock(&m_mutex);
    out = m_userId;
    return !m_userId.isEmpty();
}

bool DkAccountService::userInfo(DkUserInfo& out) const {
    QMutexLocker lock(&m_mutex);
    if (m_state != DkLoginState::LoggedIn || !m_hasUserInfo)
        return false;
    out = m_userInfo;
    return true;
}

void DkAccountService::refreshUserInfo() {
    const QString sessionId = currentSessionId();
    if (sessionId.isEmpty()) {
        post([this] { notifyUserInfo(false, QLatin1String(kUserNotLogin)); });
        return;
    }
    m_pool->start([this, sessionId] {
        const DkApiReply reply = DkApi::call("GET", DkAllCommon::accountOrigin(),
                                             QStringLiteral("/api/v1/user/info"), {}, sessionId);
        post([this, sessionId, reply] {
            if (currentSessionId() != sessionId) {
                DkAllCommon::writeLog(
                    QStringLiteral("account: dropping a user-info answer of an ended session"));
                return;
            }
            if (reply.ok()) {
                {
                    QMutexLocker lock(&m_mutex);
                    m_userInfo = parseUserInfo(reply.data);
                    m_hasUserInfo = true;
                }
                if (m_unconfirmed)
                    DkAllCommon::writeLog(
                        QStringLiteral("account: the service confirmed the stored session"));
                endConfirmation();
            } else {
                DkAllCommon::writeLog(QStringLiteral("account: user info failed: ") + reply.errCode);
                // The service saying the session has ended decides (the listeners hear it);
                // anything else leaves a kept session to be asked for again.
                if (isSignedOutAnswer(reply))
                    endConfirmation();
                else
                    scheduleConfirmation();
            }
            notifyUserInfo(reply.ok(), reply.errCode);
        });
    });
}

void DkAccountService::endConfirmation() {
    m_unconfirmed = false;
    m_confirmAttempt = 0;
    m_confirmTimer.stop();
}

void DkAccountService::post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void DkAccountService::notifyLoginState(int type, const QString& message) {
    DkLoginStateEvent event;
    event.type = type;
    event.message = message;
    notifyEach(m_loginListeners,
               [&event](IDkCoreLoginStateListener* listener) { listener->onLoginStateChanged(event); });
}

void DkAccountService::notifyUserInfo(bool ok, const QString& errCode) {
    DkUserInfoResult result;
    result.ok = ok;
    result.errCode = errCode;
    notifyEach(m_userInfoListeners,
               [&result](IDkCoreUserInfoListener* listener) { listener->onUserInfoRefreshed(result); });
}

void DkAccountService::addLoginStateListener(IDkCoreLoginStateListener* listener) {
    if (listener && !m_loginListeners.contains(listener))
        m_loginListeners.append(listener);
}

void DkAccountService::removeLoginStateListener(IDkCoreLoginStateListener* listener) {
    m_loginListeners.removeAll(listener);
}

void DkAccountService::addUserInfoListener(IDkCoreUserInfoListener* listener) {
    if (listener && !m_userInfoListeners.contains(listener))
        m_userInfoListeners.append(listener);
}

void DkAccountService::removeUserInfoListener(IDkCoreUserInfoListener* listener) {
    m_userInfoListeners.removeAll(listener);
}

} // namespace DkCore
