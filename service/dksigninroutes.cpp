/*
 * Turns a login credential, either an ssid or a random code, into a new session. A client gets a
 * login page URL, may ask which user an ssid belongs to and whether a second check is needed, then
 * signs in or registers. Each handler reads and checks its credential first and spends it last, so
 * a refusal on the way leaves it usable. Signing in goes through DkAccounts::spendForSession,
 * while registration spends the ssid inside its own transaction.
 */
#include "dksigninroutes.h"

#include "dkapicheck.h"
#include "dkpictures.h"

#include <QFile>
#include <QJsonArray>

using namespace DkApi;
using namespace DkApiCheck;

DkSignInRoutes::DkSignInRoutes(DkServiceContext& ctx, DkAccounts& accounts)
    : m_ctx(ctx)
    , m_accounts(accounts) {}

void DkSignInRoutes::authUrl(DkHttpRequest& request, DkHttpResponse& response) {
    const QString type = request.queryValue("type");
    QString provider;
    if (type == "1")
        provider = QStringLiteral("qq");
    else if (type == "4")
        provider = QStringLiteral("dingtalk");
    else
        return response.setError(400, "BadRequest", QStringLiteral("type must be 1 or 4"));
    // Both values go into one arg() call, so a percent sign in one cannot be taken for a
    // placeholder of the other. The state is not stored here.
    const QString url =
        m_ctx.originOf(request) +
        QStringLiteral("/v1/oauth/%1?state=%2&callback=client").arg(provider, randomToken(12));
    response.setJson(200, {{"url", url}});
}

void DkSignInRoutes::verify(DkHttpRequest& request, DkHttpResponse& response) {
    DkAccounts::Ssid ssid;
    const qint64 user = m_accounts.ssidUser(request, response, ssid);
    if (user == 0)
        return;
    const QJsonObject info = m_accounts.userInfo(user, request);
    // Only these three fields of the user information are passed on, in a list that always has one
    // entry.
    const QJsonObject entry{{"userid", info.value("userid")},
                            {"displayName", info.value("displayName")},
                            {"avatarUrl", info.value("avatarUrl")}};
    response.setJson(200, {{"users", QJsonArray{entry}}});
}

// One handler serves two calls: without wantUrl it only reports whether a second check is needed,
// with it the answer is a URL for that check. Neither path spends the ssid.
void DkSignInRoutes::twiceVerify(DkHttpRequest& request, DkHttpResponse& response, bool wantUrl) {
    QJsonObject body;
    DkAccounts::Ssid ssid;
    if (!m_accounts.readSsid(request, response, body, ssid))
        return;
    const qint64 user = m_accounts.identityUser(ssid.type, ssid.identity);
    // Compared as text, so "007" does not match user 7. An identity without a user gives 0 and is
    // refused as well.
    if (user == 0 || text(body, "userid") != QString::number(user))
        return response.setError(400, "BadRequest", QStringLiteral("userid does not belong to this ssid"));
    const bool needed = m_accounts.needsSecondCheck(user, ssid);
    if (!wantUrl)
        return response.setJson(200, {{"needed", needed}});
    if (!needed)
        return response.setError(400, "BadRequest", QStringLiteral("no second check needed"));
    const QString ticket = randomToken();
    // The ticket carries the ssid's hash, which ties the second check to this one sign-in. It
    // expires after 300 seconds, that is five minutes.
    if (!m_ctx.store.exec(
            "INSERT INTO tickets (id_hash, kind, ssid_hash, user_id, expires) VALUES (?, 'twice', ?, ?, ?)",
            {hashToken(ticket), ssid.hash, user, now() + 300}))
        return storeFailed(m_ctx, response);
    response.setJson(200, {{"url", m_ctx.originOf(request) + "/v1/secondcheck?ticket=" + ticket}});
}

void DkSignInRoutes::loginSsid(DkHttpRequest& request, DkHttpResponse& response) {
    DkAccounts::Ssid ssid;
    const qint64 user = m_accounts.ssidUser(request, response, ssid);
    if (user == 0)
        return;
    // Has to come before the spending: after this 403 the client can do the second check and
    // return with the same ssid.
    if (m_accounts.needsSecondCheck(user, ssid))
        return response.setError(403, "SecondVerifyFail", QStringLiteral("需要二次验证"));
    // The ssid is spent and the session stored together, or neither.
    QJsonObject session;
    if (m_accounts.spendForSession("ssids", ssid.hash, user, ssid.type, request, response, "InvalidSsid",
                                   QStringLiteral("登录凭据无效或已过期"), session))
        response.setJson(200, session);
}

void DkSignInRoutes::registerSsid(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    DkAccounts::Ssid ssid;
    if (!m_accounts.readSsid(request, response, body, ssid))
        return;
    // Every account brings a user, a group, an avatar file and a session that stay: one peer
    // makes only a few an hour.
    if (!m_ctx.peerRegistrations.take(request.peer, now()))
        return rateLimited(response);
    qint64 user = 0;
    // Tells the failures apart afterwards: -1 while the update has not run, 0 when the ssid was
    // already used, 1 when this request spent it.
    int spent = -1;
    QString failure, avatar;
    QJsonObject session;
    // The user, its identity, group, avatar and first session are stored together, or none of them.
    const bool ok = m_ctx.store.transaction(
        [&] {
            if (m_accounts.identityUser(ssid.type, ssid.identity) != 0) {
                failure = QStringLiteral("already registered");
                return false;
            }
            // The used = 0 condition makes the update the claim itself: of two requests with the
            // same ssid, only one changes a row.
            spent =
                m_ctx.store.update("UPDATE ssids SET used = 1 WHERE id_hash = ? AND used = 0", {ssid.hash});
            if (spent != 1)
                return false;
            const QString name =
                ssid.nickname.isEmpty() ? QStringLiteral("新用户") : leftChars(ssid.nickname, 32);
            user =
                m_ctx.store.insert("INSERT INTO users (display_name, created) VALUES (?, ?)", {name, now()});
            // Only type 4 carries a role, with "member" when the ssid names none; other types
            // store a null string.
            const QString role =
                ssid.type == 4 ? (ssid.role.isEmpty() ? QStringLiteral("member") : ssid.role) : QString();
            // The user id is tested first, so the short circuit keeps identity and group from
            // being inserted for a user that was not created.
            if (user <= 0 ||
                !m_ctx.store.exec(
                    "INSERT INTO identities (type, identity, user_id, role) VALUES (?, ?, ?, ?)",
                    {ssid.type, ssid.identity, user, role}) ||
                m_ctx.store.insert("INSERT INTO groups (owner_id, name) VALUES (?, '我的文档')", {user}) <= 0)
                return false;
            // The avatar is a file, which a rollback does not undo. Its name is kept outside the
            // lambda so that the failure branch can remove it.
            avatar = m_ctx.store.writeBlob(DkPictures::avatar(user, name));
            if (avatar.isEmpty() ||
                m_ctx.store.update("UPDATE users SET avatar = ? WHERE id = ?", {avatar, user}) != 1)
                return false;
            session = m_accounts.createSession(user, ssid.type, true, request);
            return !session.isEmpty();
        },
        /*durable=*/true); // a new account
    // The order matters: a set failure text wins, then an ssid that was already used, and whatever
    // remains is a store failure.
    if (!ok) {
        if (!avatar.isEmpty())
            QFile::remove(m_ctx.store.blobPath(avatar));
        if (!failure.isEmpty())
            return response.setError(400, "BadRequest", failure);
        if (spent == 0)
            return DkAccounts::answerInvalidSsid(response);
        return storeFailed(m_ctx, response);
    }
    response.setJson(200, session);
}

void DkSignInRoutes::loginRandCode(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    QString code;
    if (!readJson(request, response, body) || !requireText(body, "randCode", response, code))
        return;
    const QString hash = hashToken(code);
    // An unknown, used or expired code gives 0, and so does a query without a result, since an
    // empty value converts to 0.
    const qint64 user =
        m_ctx.store
            .value("SELECT user_id FROM randcodes WHERE id_hash = ? AND used = 0 AND expires > ?",
                   {hash, now()})
            .toLongLong();
    const QString invalid = QStringLiteral("登录码无效或已过期");
    if (user == 0)
        return response.setError(400, "InvalidRandCode", invalid);
    // A blocked account is answered before the code is spent.
    if (m_accounts.answerBlocked(user, 3, QString(), response))
        return;
    QJsonObject session;
    // Another request may have used the code since the lookup, so the same error code and text are
    // passed along for that case.
    if (m_accounts.spendForSession("randcodes", hash, user, 3, request, response, "InvalidRandCode", invalid,
                                   session))
        response.setJson(200, session);
}
