/*
 * Holds the account steps that the route groups share: looking up users and identities, issuing
 * and checking ssids, and opening sessions. An ssid is stored by issueSsid() as unspent, read back
 * by findSsid() without being spent, and can be marked used by spendForSession() in the same
 * transaction that creates the session. Helpers that take a response fill it in themselves when
 * they refuse, so a caller that gets such a refusal should return without answering again. Tokens
 * go to the database only as the result of hashToken(); the plain value is handed out once.
 */
#include "dkaccounts.h"

#include "dkapicheck.h"

using namespace DkApi;
using namespace DkApiCheck;

DkAccounts::DkAccounts(DkServiceContext& ctx)
    : m_ctx(ctx) {}

bool DkAccounts::userExists(qint64 userId) {
    // Ids of 0 or less are refused without a query; 0 is what identityUser() returns for an
    // unknown identity.
    return userId > 0 &&
           m_ctx.store.value("SELECT COUNT(*) FROM users WHERE id = ?", {userId}).toLongLong() > 0;
}

// Gives 0 when there is no such identity, and also when the query brings no rows for another
// reason. The role is written only when a row is found.
qint64 DkAccounts::identityUser(int type, const QString& identity, QString* role) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT user_id, role FROM identities WHERE type = ? AND identity = ?", {type, identity},
                     &rows);
    if (rows.isEmpty())
        return 0;
    if (role)
        *role = rows[0][1].toString();
    return rows[0][0].toLongLong();
}

// Returns an empty code with status 200 when the user may sign in. Otherwise the first matching
// rule wins, so a user who is both deleted and banned is reported as UserIsDeleted. An unknown id
// gives 404, and the other refusals give 403.
QString DkAccounts::blockCode(qint64 userId, int loginType, const QString& role, int& status) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec(
        "SELECT deleted, banned, suspended, active, limited, corp, corp_admins_only FROM users WHERE id = ?",
        {userId}, &rows);
    status = 403;
    if (rows.isEmpty()) {
        status = 404;
        return QStringLiteral("UserNotExists");
    }
    const auto& u = rows[0];
    if (u[0].toInt())
        return QStringLiteral("UserIsDeleted");
    if (u[1].toInt())
        return QStringLiteral("UserIsBanned");
    if (u[2].toInt())
        return QStringLiteral("UserSuspend");
    if (!u[3].toInt())
        return QStringLiteral("UserNotActive");
    if (u[4].toInt())
        return QStringLiteral("UserIsLimited");
    const bool corp = !u[5].toString().isEmpty();
    // Login type 4 is judged by the role of the identity. With corp_admins_only set, "member" gets
    // permissionDenied and "admin" passes; a role other than these two is InvalidRole in either
    // case.
    if (loginType == 4) {
        if (role != "member" && role != "admin")
            return QStringLiteral("InvalidRole");
        if (u[6].toInt() && role != "admin")
            return QStringLiteral("permissionDenied");
    } else if (corp && loginType != 0) {
        // A user with a corp value is refused for login types other than 4 and 0.
        return QStringLiteral("CorpUserDenied");
    }
    status = 200;
    return QString();
}

bool DkAccounts::answerBlocked(qint64 userId, int loginType, const QString& role, DkHttpResponse& response) {
    int status = 0;
    const QString code = blockCode(userId, loginType, role, status);
    if (code.isEmpty())
        return false;
    response.setError(status, code);
    return true;
}

// The user's setting asks for the check, and an ssid issued with secondChecked set has already met
// it.
bool DkAccounts::needsSecondCheck(qint64 userId, const Ssid& ssid) {
    return m_ctx.store.value("SELECT twice_verify FROM users WHERE id = ?", {userId}).toInt() != 0 &&
           !ssid.secondChecked;
}

// Returns the plain token, or an empty string when the row could not be stored. The peer's list is
// updated only after the insert, so a failed insert pushes nothing out.
QString DkAccounts::issueSsid(const QString& peer, int type, const QString& identity, const QString& nickname,
                              const QString& role, bool secondChecked) {
    const QString ssid = randomToken();
    const QString hash = hashToken(ssid);
    if (!m_ctx.store.exec(
            "INSERT INTO ssids (id_hash, type, identity, nickname, role, expires, second_checked) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {hash, type, identity, nickname, role, now() + DkServiceContext::ssidLifetime,
             secondChecked ? 1 : 0}))
        return QString();
    // The peer's own oldest unspent ssid makes room (a failed delete leaves it to expire).
    const QString pushedOut = m_ctx.noteSsid(peer, hash);
    // The used = 0 condition leaves a row alone that has been spent in the meantime.
    if (!pushedOut.isEmpty())
        m_ctx.store.exec("DELETE FROM ssids WHERE id_hash = ? AND used = 0", {pushedOut});
    return ssid;
}

void DkAccounts::answerInvalidSsid(DkHttpResponse& response) {
    response.setError(400, "InvalidSsid", QStringLiteral("登录凭据无效或已过期"));
}

// Only looks the ssid up; it stays usable afterwards. The hash is kept in out so that a caller can
// spend the same row later.
bool DkAccounts::findSsid(const QJsonObject& body, DkHttpResponse& response, Ssid& out) {
    QString ssid;
    if (!requireText(body, "ssid", response, ssid))
        return false;
    QList<DkServiceStore::Row> rows;
    out.hash = hashToken(ssid);
    // Unknown, spent and expired ssids all end in the same answer. The comparison is strict: an
    // ssid with expires = 1000 is no longer valid when now() is 1000.
    m_ctx.store.exec("SELECT type, identity, nickname, role, second_checked FROM ssids "
                     "WHERE id_hash = ? AND used = 0 AND expires > ?",
                     {out.hash, now()}, &rows);
    if (rows.isEmpty()) {
        answerInvalidSsid(response);
        return false;
    }
    out.type = rows[0][0].toInt();
    out.identity = rows[0][1].toString();
    out.nickname = rows[0][2].toString();
    out.role = rows[0][3].toString();
    out.secondChecked = rows[0][4].toInt() != 0;
    return true;
}

bool DkAccounts::readSsid(DkHttpRequest& request, DkHttpResponse& response, QJsonObject& body, Ssid& out) {
    // The body is searched only if it could be read; each of the two steps writes its own error.
    return readJson(request, response, body) && findSsid(body, response, out);
}

bool DkAccounts::countSignIn(const QString& key, DkHttpResponse& response) {
    if (m_ctx.signIns.take(key, now()))
        return true;
    rateLimited(response);
    return false;
}

bool DkAccounts::allowCode(const DkHttpRequest& request, DkHttpResponse& response) {
    if (m_ctx.peerCodeRate.take(request.peer, now()))
        return true;
    rateLimited(response);
    return false;
}

// Returns the user's id, or 0 once the response holds the error. The ssid is not spent here.
qint64 DkAccounts::ssidUser(DkHttpRequest& request, DkHttpResponse& response, Ssid& ssid) {
    QJsonObject body;
    if (!readSsid(request, response, body, ssid))
        return 0;
    // Counted per identity, with a key such as "3:abc" for type 3 and identity "abc". This comes
    // before the user lookup, so attempts for unregistered identities count too, while requests
    // without a valid ssid do not.
    if (!countSignIn(QStringLiteral("%1:%2").arg(ssid.type).arg(ssid.identity), response))
        return 0;
    QString role;
    const qint64 user = identityUser(ssid.type, ssid.identity, &role);
    if (user == 0) {
        response.setError(404, "needRigister", QStringLiteral("该账号尚未注册"));
        return 0;
    }
    // The identity row names a user that has no row in users, so this is answered as a server
    // error and not as a missing registration.
    if (!userExists(user)) {
        response.setError(500, "unKnownError", QStringLiteral("account data inconsistent"));
        return 0;
    }
    return answerBlocked(user, ssid.type, role, response) ? 0 : user;
}

// Returns an empty object when the row cannot be stored, which callers have to test for. Only the
// reply carries the plain session id.
QJsonObject DkAccounts::createSession(qint64 userId, int loginType, bool newUser,
                                      const DkHttpRequest& request) {
    const QString sid = randomToken();
    const qint64 expires = now() + m_ctx.sessionTtl;
    if (!m_ctx.store.exec(
            "INSERT INTO sessions (id_hash, user_id, login_type, created, expires) VALUES (?, ?, ?, ?, ?)",
            {hashToken(sid), userId, loginType, now(), expires}))
        return QJsonObject();
    return QJsonObject{{"sessionId", sid},
                       {"userid", QString::number(userId)},
                       {"expiresAt", expires},
                       {"newUser", newUser},
                       {"user", userInfo(userId, request)}};
}

// Spends a one-time token and opens a session as one unit. The table name is pasted into the SQL
// text, so it has to be a constant from the code and never request data; the hash is bound as a
// parameter. session must come in empty, because a non-empty one is taken as success.
bool DkAccounts::spendForSession(const char* table, const QString& hash, qint64 userId, int loginType,
                                 const DkHttpRequest& request, DkHttpResponse& response,
                                 const char* spentCode, const QString& spentMessage, QJsonObject& session) {
    // Stays -1 if the update is not reached, which keeps that case apart from 0, an update that
    // changed no row.
    int spent = -1;
    const bool ok = m_ctx.store.transaction([&] {
        // The used = 0 condition lets a single request win: of two that arrive together, one
        // changes 1 row and the other 0.
        spent = m_ctx.store.update(
            QStringLiteral("UPDATE %1 SET used = 1 WHERE id_hash = ? AND used = 0").arg(QLatin1String(table)),
            {hash});
        if (spent == 1)
            session = createSession(userId, loginType, false, request);
        // Without a session the transaction is reported as failed, whether the token was already
        // spent or the session could not be stored.
        return !session.isEmpty();
    });
    if (!ok && spent == 0) // another request used it in between
        response.setError(400, QString::fromLatin1(spentCode), spentMessage);
    else if (!ok)
        storeFailed(m_ctx, response);
    return ok;
}

QJsonObject DkAccounts::userInfo(qint64 userId, const DkHttpRequest& request) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT display_name, vip_level, vip_expires, corp, phone FROM users WHERE id = ?",
                     {userId}, &rows);
    if (rows.isEmpty())
        return {};
    QList<DkServiceStore::Row> ids;
    m_ctx.store.exec("SELECT type, identity FROM identities WHERE user_id = ? ORDER BY type DESC", {userId},
                     &ids);
    QString account;
    int loginType = 0;
    for (const auto& id : ids) {
        // The first row is the default, and a type 3 row replaces it wherever it comes. With types
        // 4, 3 and 1, type 4 is taken first, type 3 replaces it and type 1 changes nothing.
        if (account.isEmpty() || id[0].toInt() == 3) {
            account = id[1].toString();
            loginType = id[0].toInt();
        }
    }
    const auto& u = rows[0];
    qint64 vipExpires = u[2].toLongLong();
    // A lapsed membership is shown as level 0 whatever level is stored, and its expiry is then
    // sent as 0 too.
    const int vipLevel = vipExpires > now() ? u[1].toInt() : 0;
    return QJsonObject{
        {"userid", QString::number(userId)},
        {"displayName", u[0].toString()},
        {"account", account},
        {"avatarUrl", m_ctx.originOf(request) + QStringLiteral("/api/v1/avatars/%1.png").arg(userId)},
        {"vipLevel", vipLevel},
        {"vipExpiresAt", vipLevel ? vipExpires : 0},
        {"loginType", loginType},
        {"corp", u[3].toString()}};
}
