#include "dkaccountapi.h"

#include "dkpictures.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace DkApi;

namespace {

bool wantMethod(DkHttpRequest& request, DkHttpResponse& response, const char* method) {
    if (request.method == method || (qstrcmp(method, "GET") == 0 && request.method == "HEAD"))
        return true;
    response.setError(405, "MethodNotAllowed", QStringLiteral("method not allowed"));
    response.setHeader("Allow", method);
    return false;
}

struct Plan {
    const char* id;
    const char* name;
    int price;
    int months;
    int level;
};
const Plan plansTable[] = {
    {"m1", "月度会员", 1500, 1, 1},
    {"y1", "年度会员", 14800, 12, 1},
    {"y2", "年度超级会员", 29800, 12, 2},
};

} // namespace

DkAccountApi::DkAccountApi(DkServiceContext& ctx)
    : m_ctx(ctx) {}

bool DkAccountApi::handle(DkHttpRequest& request, DkHttpResponse& response) {
    const QString& p = request.path;
    static const QRegularExpression qrPath(
        QStringLiteral("^/api/v1/web/qrcode/([A-Za-z0-9_-]{1,64})(/scan)?$"));
    static const QRegularExpression orderPath(
        QStringLiteral("^/api/v1/pay/orders/([A-Za-z0-9_-]{1,64})/complete$"));
    static const QRegularExpression avatarPath(QStringLiteral("^/api/v1/avatars/\\d+\\.png$"));

    if (p == "/api/v1/auth/url") {
        if (wantMethod(request, response, "GET"))
            authUrl(request, response);
    } else if (p == "/api/v1/auth/verify") {
        if (wantMethod(request, response, "POST"))
            verify(request, response);
    } else if (p == "/api/v1/auth/twice-verify" || p == "/api/v1/auth/twice-verify/url") {
        if (wantMethod(request, response, "POST"))
            twiceVerify(request, response, p.endsWith("/url"));
    } else if (p == "/api/v1/session/ssid") {
        if (wantMethod(request, response, "POST"))
            loginSsid(request, response);
    } else if (p == "/api/v1/session/register") {
        if (wantMethod(request, response, "POST"))
            registerSsid(request, response);
    } else if (p == "/api/v1/session/randcode") {
        if (wantMethod(request, response, "POST"))
            loginRandCode(request, response);
    } else if (p == "/api/v1/session") {
        session(request, response);
    } else if (p == "/api/v1/user/info") {
        if (wantMethod(request, response, "GET"))
            info(request, response);
    } else if (p == "/api/v1/authorized-url") {
        if (wantMethod(request, response, "POST"))
            authorizedUrl(request, response);
    } else if (p == "/api/v1/web/qrcode") {
        if (wantMethod(request, response, "POST"))
            qrCreate(request, response);
    } else if (const auto m = qrPath.match(p); m.hasMatch()) {
        if (m.captured(2).isEmpty()) {
            if (wantMethod(request, response, "GET"))
                qrState(m.captured(1), response);
        } else if (wantMethod(request, response, "POST")) {
            qrScan(m.captured(1), request, response);
        }
    } else if (p == "/api/v1/web/identity-login") {
        if (wantMethod(request, response, "POST"))
            identityLogin(request, response);
    } else if (p == "/api/v1/web/captcha") {
        if (wantMethod(request, response, "GET"))
            captcha(request, response);
    } else if (p == "/api/v1/web/account-login") {
        if (wantMethod(request, response, "POST"))
            accountLogin(request, response);
    } else if (p == "/api/v1/web/second-check") {
        secondCheck(request, response);
    } else if (p == "/api/v1/web/autologin") {
        if (wantMethod(request, response, "GET"))
            autoLogin(request, response);
    } else if (p == "/api/v1/pay/plans") {
        if (wantMethod(request, response, "GET"))
            plans(response);
    } else if (p == "/api/v1/pay/orders") {
        if (wantMethod(request, response, "POST"))
            createOrder(request, response);
    } else if (const auto order = orderPath.match(p); order.hasMatch()) {
        if (wantMethod(request, response, "POST"))
            completeOrder(order.captured(1), request, response);
    } else if (p.startsWith("/api/v1/test/") && m_ctx.testHooks) {
        if (wantMethod(request, response, "POST"))
            testHook(p.mid(13), request, response);
    } else if (avatarPath.match(p).hasMatch()) {
        return false; // pictures are drawn by the page server
    } else {
        return false;
    }
    return true;
}

// ---- helpers

bool DkAccountApi::userExists(qint64 userId) {
    return userId > 0 &&
           m_ctx.store.value("SELECT COUNT(*) FROM users WHERE id = ?", {userId}).toLongLong() > 0;
}

qint64 DkAccountApi::identityUser(int type, const QString& identity, QString* role) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT user_id, role FROM identities WHERE type = ? AND identity = ?", {type, identity},
                     &rows);
    if (rows.isEmpty())
        return 0;
    if (role)
        *role = rows[0][1].toString();
    return rows[0][0].toLongLong();
}

QString DkAccountApi::blockCode(qint64 userId, int loginType, const QString& role, int& status) {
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
    if (loginType == 4) {
        if (role != "member" && role != "admin")
            return QStringLiteral("InvalidRole");
        if (u[6].toInt() && role != "admin")
            return QStringLiteral("permissionDenied");
    } else if (corp && loginType != 0) {
        return QStringLiteral("CorpUserDenied");
    }
    status = 200;
    return QString();
}

bool DkAccountApi::answerBlocked(qint64 userId, int loginType, const QString& role,
                                 DkHttpResponse& response) {
    int status = 0;
    const QString code = blockCode(userId, loginType, role, status);
    if (code.isEmpty())
        return false;
    response.setError(status, code);
    return true;
}

QString DkAccountApi::issueSsid(const QString& peer, int type, const QString& identity,
                                const QString& nickname, const QString& role, bool secondChecked) {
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
    if (!pushedOut.isEmpty())
        m_ctx.store.exec("DELETE FROM ssids WHERE id_hash = ? AND used = 0", {pushedOut});
    return ssid;
}

bool DkAccountApi::findSsid(const QJsonObject& body, DkHttpResponse& response, Ssid& out) {
    const QString ssid = text(body, "ssid");
    if (ssid.isEmpty()) {
        response.setError(400, "BadRequest", QStringLiteral("ssid missing"));
        return false;
    }
    QList<DkServiceStore::Row> rows;
    out.hash = hashToken(ssid);
    m_ctx.store.exec("SELECT type, identity, nickname, role, second_checked FROM ssids "
                     "WHERE id_hash = ? AND used = 0 AND expires > ?",
                     {out.hash, now()}, &rows);
    if (rows.isEmpty()) {
        response.setError(400, "InvalidSsid", QStringLiteral("登录凭据无效或已过期"));
        return false;
    }
    out.type = rows[0][0].toInt();
    out.identity = rows[0][1].toString();
    out.nickname = rows[0][2].toString();
    out.role = rows[0][3].toString();
    out.secondChecked = rows[0][4].toInt() != 0;
    return true;
}

namespace {

void answerRateLimited(DkHttpResponse& response) {
    response.setError(429, "apiRateLimitExceede", QStringLiteral("您的操作频率过快，请稍后重试"));
}

} // namespace

bool DkAccountApi::countSignIn(const QString& key, DkHttpResponse& response) {
    if (m_ctx.signIns.take(key, now()))
        return true;
    answerRateLimited(response);
    return false;
}

bool DkAccountApi::allowCode(const DkHttpRequest& request, DkHttpResponse& response) {
    if (m_ctx.peerCodeRate.take(request.peer, now()))
        return true;
    answerRateLimited(response);
    return false;
}

qint64 DkAccountApi::ssidUser(DkHttpRequest& request, DkHttpResponse& response, Ssid& ssid) {
    QJsonObject body;
    if (!readJson(request, response, body) || !findSsid(body, response, ssid))
        return 0;
    if (!countSignIn(QStringLiteral("%1:%2").arg(ssid.type).arg(ssid.identity), response))
        return 0;
    QString role;
    const qint64 user = identityUser(ssid.type, ssid.identity, &role);
    if (user == 0) {
        response.setError(404, "needRigister", QStringLiteral("该账号尚未注册"));
        return 0;
    }
    if (!userExists(user)) {
        response.setError(500, "unKnownError", QStringLiteral("account data inconsistent"));
        return 0;
    }
    return answerBlocked(user, ssid.type, role, response) ? 0 : user;
}

QJsonObject DkAccountApi::createSession(qint64 userId, int loginType, bool newUser,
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

QJsonObject DkAccountApi::userInfo(qint64 userId, const DkHttpRequest& request) {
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
        if (account.isEmpty() || id[0].toInt() == 3) {
            account = id[1].toString();
            loginType = id[0].toInt();
        }
    }
    const auto& u = rows[0];
    qint64 vipExpires = u[2].toLongLong();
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

// ---- account API

void DkAccountApi::authUrl(DkHttpRequest& request, DkHttpResponse& response) {
    const QString type = request.queryValue("type");
    QString provider;
    if (type == "1")
        provider = QStringLiteral("qq");
    else if (type == "4")
        provider = QStringLiteral("dingtalk");
    else
        return response.setError(400, "BadRequest", QStringLiteral("type must be 1 or 4"));
    const QString url =
        m_ctx.originOf(request) +
        QStringLiteral("/v1/oauth/%1?state=%2&callback=client").arg(provider, randomToken(12));
    response.setJson(200, {{"url", url}});
}

void DkAccountApi::verify(DkHttpRequest& request, DkHttpResponse& response) {
    Ssid ssid;
    const qint64 user = ssidUser(request, response, ssid);
    if (user == 0)
        return;
    const QJsonObject info = userInfo(user, request);
    const QJsonObject entry{{"userid", info.value("userid")},
                            {"displayName", info.value("displayName")},
                            {"avatarUrl", info.value("avatarUrl")}};
    response.setJson(200, {{"users", QJsonArray{entry}}});
}

void DkAccountApi::twiceVerify(DkHttpRequest& request, DkHttpResponse& response, bool wantUrl) {
    QJsonObject body;
    Ssid ssid;
    if (!readJson(request, response, body) || !findSsid(body, response, ssid))
        return;
    const qint64 user = identityUser(ssid.type, ssid.identity);
    if (user == 0 || text(body, "userid") != QString::number(user))
        return response.setError(400, "BadRequest", QStringLiteral("userid does not belong to this ssid"));
    const bool needed =
        m_ctx.store.value("SELECT twice_verify FROM users WHERE id = ?", {user}).toInt() != 0 &&
        !ssid.secondChecked;
    if (!wantUrl)
        return response.setJson(200, {{"needed", needed}});
    if (!needed)
        return response.setError(400, "BadRequest", QStringLiteral("no second check needed"));
    const QString ticket = randomToken();
    if (!m_ctx.store.exec(
            "INSERT INTO tickets (id_hash, kind, ssid_hash, user_id, expires) VALUES (?, 'twice', ?, ?, ?)",
            {hashToken(ticket), ssid.hash, user, now() + 300}))
        return storeFailed(m_ctx, response);
    response.setJson(200, {{"url", m_ctx.originOf(request) + "/v1/secondcheck?ticket=" + ticket}});
}

void DkAccountApi::loginSsid(DkHttpRequest& request, DkHttpResponse& response) {
    Ssid ssid;
    const qint64 user = ssidUser(request, response, ssid);
    if (user == 0)
        return;
    const bool twice = m_ctx.store.value("SELECT twice_verify FROM users WHERE id = ?", {user}).toInt() != 0;
    if (twice && !ssid.secondChecked)
        return response.setError(403, "SecondVerifyFail", QStringLiteral("需要二次验证"));
    // The ssid is spent and the session stored together, or neither.
    int spent = -1;
    QJsonObject session;
    const bool ok = m_ctx.store.transaction([&] {
        spent = m_ctx.store.update("UPDATE ssids SET used = 1 WHERE id_hash = ? AND used = 0", {ssid.hash});
        if (spent == 1)
            session = createSession(user, ssid.type, false, request);
        return !session.isEmpty();
    });
    if (!ok && spent == 0)
        // another request used it in between
        return response.setError(400, "InvalidSsid", QStringLiteral("登录凭据无效或已过期"));
    if (!ok)
        return storeFailed(m_ctx, response);
    response.setJson(200, session);
}

void DkAccountApi::registerSsid(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    Ssid ssid;
    if (!readJson(request, response, body) || !findSsid(body, response, ssid))
        return;
    // Every account brings a user, a group, an avatar file and a session that stay: one peer
    // makes only a few an hour.
    if (!m_ctx.peerRegistrations.take(request.peer, now()))
        return answerRateLimited(response);
    qint64 user = 0;
    int spent = -1;
    QString failure, avatar;
    QJsonObject session;
    // The user, its identity, group, avatar and first session are stored together, or none of them.
    const bool ok = m_ctx.store.transaction(
        [&] {
            if (identityUser(ssid.type, ssid.identity) != 0) {
                failure = QStringLiteral("already registered");
                return false;
            }
            spent =
                m_ctx.store.update("UPDATE ssids SET used = 1 WHERE id_hash = ? AND used = 0", {ssid.hash});
            if (spent != 1)
                return false;
            const QString name =
                ssid.nickname.isEmpty() ? QStringLiteral("新用户") : leftChars(ssid.nickname, 32);
            user =
                m_ctx.store.insert("INSERT INTO users (display_name, created) VALUES (?, ?)", {name, now()});
            const QString role =
                ssid.type == 4 ? (ssid.role.isEmpty() ? QStringLiteral("member") : ssid.role) : QString();
            if (user <= 0 ||
                !m_ctx.store.exec(
                    "INSERT INTO identities (type, identity, user_id, role) VALUES (?, ?, ?, ?)",
                    {ssid.type, ssid.identity, user, role}) ||
                m_ctx.store.insert("INSERT INTO groups (owner_id, name) VALUES (?, '我的文档')", {user}) <= 0)
                return false;
            avatar = m_ctx.store.writeBlob(DkPictures::avatar(user, name));
            if (avatar.isEmpty() ||
                m_ctx.store.update("UPDATE users SET avatar = ? WHERE id = ?", {avatar, user}) != 1)
                return false;
            session = createSession(user, ssid.type, true, request);
            return !session.isEmpty();
        },
        /*durable=*/true); // a new account
    if (!ok) {
        if (!avatar.isEmpty())
            QFile::remove(m_ctx.store.blobPath(avatar));
        if (!failure.isEmpty())
            return response.setError(400, "BadRequest", failure);
        if (spent == 0)
            return response.setError(400, "InvalidSsid", QStringLiteral("登录凭据无效或已过期"));
        return storeFailed(m_ctx, response);
    }
    response.setJson(200, session);
}

void DkAccountApi::loginRandCode(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    const QString code = text(body, "randCode");
    if (code.isEmpty())
        return response.setError(400, "BadRequest", QStringLiteral("randCode missing"));
    const QString hash = hashToken(code);
    const qint64 user =
        m_ctx.store
            .value("SELECT user_id FROM randcodes WHERE id_hash = ? AND used = 0 AND expires > ?",
                   {hash, now()})
            .toLongLong();
    if (user == 0)
        return response.setError(400, "InvalidRandCode", QStringLiteral("登录码无效或已过期"));
    if (answerBlocked(user, 3, QString(), response))
        return;
    int spent = -1;
    QJsonObject session;
    const bool ok = m_ctx.store.transaction([&] {
        spent = m_ctx.store.update("UPDATE randcodes SET used = 1 WHERE id_hash = ? AND used = 0", {hash});
        if (spent == 1)
            session = createSession(user, 3, false, request);
        return !session.isEmpty();
    });
    if (!ok && spent == 0)
        return response.setError(400, "InvalidRandCode", QStringLiteral("登录码无效或已过期"));
    if (!ok)
        return storeFailed(m_ctx, response);
    response.setJson(200, session);
}

void DkAccountApi::session(DkHttpRequest& request, DkHttpResponse& response) {
    if (request.method != "GET" && request.method != "DELETE") {
        response.setError(405, "MethodNotAllowed", QStringLiteral("method not allowed"));
        return;
    }
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0)
        return;
    QString sid = QString::fromLatin1(request.header("x-zeb-session"));
    if (sid.isEmpty()) {
        for (const QByteArray& c : request.header("cookie").split(';')) {
            if (c.trimmed().startsWith("zeb_sid="))
                sid = QString::fromLatin1(c.trimmed().mid(8));
        }
    }
    if (request.method == "DELETE") {
        const bool ok = m_ctx.store.exec("DELETE FROM sessions WHERE id_hash = ?", {hashToken(sid)});
        m_ctx.forgetSessions();
        if (!ok)
            return storeFailed(m_ctx, response);
        return response.setJson(200, {});
    }
    const qint64 expires =
        m_ctx.store.value("SELECT expires FROM sessions WHERE id_hash = ?", {hashToken(sid)}).toLongLong();
    response.setJson(200, {{"userid", QString::number(user)}, {"expiresAt", expires}});
}

void DkAccountApi::info(DkHttpRequest& request, DkHttpResponse& response) {
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0)
        return;
    if (!userExists(user))
        return response.setError(404, "UserNotExists", QStringLiteral("用户不存在"));
    if (m_ctx.store.value("SELECT COUNT(*) FROM identities WHERE user_id = ?", {user}).toLongLong() == 0)
        return response.setError(400, "InvalidAccount", QStringLiteral("账号无效"));
    if (answerBlocked(user, 0, QString(), response))
        return;
    response.setJson(200, userInfo(user, request));
}

void DkAccountApi::authorizedUrl(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0)
        return;
    const QUrl target(text(body, "url"), QUrl::StrictMode);
    const QUrl origin(m_ctx.originOf(request));
    if (!target.isValid() || target.scheme() != origin.scheme() || target.host() != origin.host() ||
        target.port(80) != origin.port(80) || !target.userInfo().isEmpty())
        return response.setError(400, "InvalidUrl", QStringLiteral("not a URL of this service"));
    QString next = target.path(QUrl::FullyEncoded);
    if (next.isEmpty())
        next = QStringLiteral("/");
    if (target.hasQuery())
        next += '?' + target.query(QUrl::FullyEncoded);
    const QString ticket = randomToken();
    if (!m_ctx.store.exec(
            "INSERT INTO tickets (id_hash, kind, user_id, next, expires) VALUES (?, 'autologin', ?, ?, ?)",
            {hashToken(ticket), user, next, now() + 60}))
        return storeFailed(m_ctx, response);
    QUrlQuery query;
    query.addQueryItem("ticket", ticket);
    query.addQueryItem("next", QString::fromLatin1(QUrl::toPercentEncoding(next)));
    response.setJson(
        200, {{"url", origin.toString() + "/api/v1/web/autologin?" + query.toString(QUrl::FullyEncoded)}});
}

// ---- page API

void DkAccountApi::qrCreate(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    if (text(body, "accessid") != m_ctx.weChatAppId)
        return response.setError(400, "InvalidCallback", QStringLiteral("无效的回调地址"));
    if (!allowCode(request, response))
        return;
    response.setJson(
        201, {{"codeId", m_ctx.newQrCode(request.peer)}, {"expiresIn", DkServiceContext::qrCodeLifetime}});
}

void DkAccountApi::qrState(const QString& id, DkHttpResponse& response) {
    QJsonObject data;
    const bool found = m_ctx.withQrCode(id, [&](DkServiceContext::QrCode& code) {
        if (code.scanned) {
            data.insert("state", "scanned");
            if (!code.ssid.isEmpty())
                data.insert("ssid", std::exchange(code.ssid, QString()));
        } else {
            data.insert("state", code.expires > now() ? "waiting" : "expired");
        }
    });
    if (!found)
        return response.setError(404, "NotFound", QStringLiteral("二维码不存在"));
    response.setJson(200, data);
}

void DkAccountApi::qrScan(const QString& id, DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    const QString identity = text(body, "identity");
    if (!isValidIdentity(identity))
        return response.setError(400, "BadRequest", QStringLiteral("identity missing or malformed"));
    if (!allowCode(request, response))
        return;
    QString failure;
    const bool found = m_ctx.withQrCode(id, [&](DkServiceContext::QrCode& code) {
        if (code.scanned || code.claimed || code.expires <= now()) {
            failure = code.scanned || code.claimed ? QStringLiteral("二维码已被扫描")
                                                   : QStringLiteral("二维码已过期");
            return;
        }
        code.claimed = true; // this scan owns the code while its ssid is stored
    });
    if (!found)
        return response.setError(404, "NotFound", QStringLiteral("二维码不存在"));
    if (!failure.isEmpty())
        return response.setError(400, "BadRequest", failure);
    const QString ssid =
        issueSsid(request.peer, 2, identity, leftChars(text(body, "nickname"), 32), QString(), false);
    m_ctx.withQrCode(id, [&](DkServiceContext::QrCode& code) {
        code.claimed = false;
        code.scanned = !ssid.isEmpty();
        code.ssid = ssid;
    });
    if (ssid.isEmpty())
        return storeFailed(m_ctx, response);
    response.setJson(200, {});
}

void DkAccountApi::identityLogin(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    const int type = text(body, "type").toInt();
    const QString identity = text(body, "identity");
    const QString callback = body.contains("callback") ? text(body, "callback") : QStringLiteral("client");
    if (type != 1 && type != 2 && type != 4)
        return response.setError(400, "BadRequest", QStringLiteral("type must be 1, 2 or 4"));
    if (!isValidIdentity(identity))
        return response.setError(400, "BadRequest", QStringLiteral("identity missing or malformed"));
    if (callback != "client")
        return response.setError(400, "InvalidCallback", QStringLiteral("无效的回调地址"));
    if (!allowCode(request, response))
        return;
    QString role;
    if (identityUser(type, identity, &role) == 0)
        role = leftChars(text(body, "role"), 16);
    const QString ssid =
        issueSsid(request.peer, type, identity, leftChars(text(body, "nickname"), 32), role, false);
    if (ssid.isEmpty())
        return storeFailed(m_ctx, response);
    response.setJson(200, {{"ssid", ssid}});
}

void DkAccountApi::captcha(const DkHttpRequest& request, DkHttpResponse& response) {
    if (!allowCode(request, response))
        return;
    QString code;
    const QString id = m_ctx.newCaptcha(request.peer, code);
    response.setJson(200, {{"captchaId", id}, {"code", code}});
}

void DkAccountApi::accountLogin(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    static const QRegularExpression phone(QStringLiteral("^1\\d{10}$"));
    static const QRegularExpression mail(QStringLiteral("^[^@\\s]{1,64}@[^@\\s]{1,190}\\.[^@\\s.]{1,63}$"));
    const QString account = text(body, "account").trimmed();
    if (!phone.match(account).hasMatch() && !mail.match(account).hasMatch())
        return response.setError(400, "InvalidAccount", QStringLiteral("请输入正确的手机号或邮箱"));
    // Failed attempts count per peer and per existing account, never per name made up: a
    // flood of invented accounts costs one small record per peer.
    const qint64 t = now();
    const QString accountKey = "3:" + account;
    if (m_ctx.peerSignIns.exhausted(request.peer, t) || m_ctx.signIns.exhausted(accountKey, t))
        return answerRateLimited(response);
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT user_id, password_hash, password_salt, needs_captcha FROM identities "
                     "WHERE type = 3 AND identity = ?",
                     {account}, &rows);
    const auto failed = [&](int status, const char* code, const QString& message) {
        m_ctx.peerSignIns.take(request.peer, t);
        if (!rows.isEmpty())
            m_ctx.signIns.take(accountKey, t);
        response.setError(status, QString::fromLatin1(code), message);
    };
    if (rows.isEmpty())
        return failed(404, "UserNotExists", QStringLiteral("账号不存在"));
    const auto& id = rows[0];
    // A captcha is asked for before it is judged: a first try without one is told to show it.
    if (id[3].toInt() && text(body, "captchaId").isEmpty())
        return response.setError(400, "NeedCaptcha", QStringLiteral("请输入验证码"));
    if (id[3].toInt() && !m_ctx.takeCaptcha(text(body, "captchaId"), text(body, "captcha")))
        return failed(400, "InvalidCaptcha", QStringLiteral("验证码错误"));
    if (id[1].toString().isEmpty() ||
        hashSecret(text(body, "password"), id[2].toString()) != id[1].toString())
        return failed(401, "wrongPassword", QStringLiteral("账号或密码错误"));
    if (!userExists(id[0].toLongLong()))
        return response.setError(500, "unKnownError", QStringLiteral("account data inconsistent"));
    const QString code = randomToken();
    if (!m_ctx.store.exec("INSERT INTO randcodes (id_hash, user_id, expires) VALUES (?, ?, ?)",
                          {hashToken(code), id[0].toLongLong(), now() + DkServiceContext::randCodeLifetime}))
        return storeFailed(m_ctx, response);
    response.setJson(200, {{"randCode", code}});
}

void DkAccountApi::secondCheck(DkHttpRequest& request, DkHttpResponse& response) {
    if (request.method != "GET" && request.method != "POST") {
        response.setError(405, "MethodNotAllowed", QStringLiteral("method not allowed"));
        return;
    }
    QJsonObject body;
    if (request.method == "POST" && !readJson(request, response, body))
        return;
    const QString ticket = request.method == "GET" ? request.queryValue("ticket") : text(body, "ticket");
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT t.ssid_hash, t.user_id, u.phone, u.twice_code_hash FROM tickets t "
                     "JOIN users u ON u.id = t.user_id "
                     "WHERE t.id_hash = ? AND t.kind = 'twice' AND t.used = 0 AND t.expires > ?",
                     {hashToken(ticket), now()}, &rows);
    if (ticket.isEmpty() || rows.isEmpty())
        return response.setError(400, "InvalidTicket", QStringLiteral("验证链接无效或已过期"));
    const auto& t = rows[0];
    const QString phone = t[2].toString();
    if (request.method == "GET") {
        const QString masked = phone.size() == 11 ? phone.left(3) + "****" + phone.right(4) : QString();
        return response.setJson(200, {{"maskedPhone", masked}});
    }
    const qint64 user = t[1].toLongLong();
    if (!countSignIn(QStringLiteral("twice:%1").arg(user), response))
        return;
    const QString code = text(body, "code");
    if (code.isEmpty() || hashSecret(code, QStringLiteral("twice:%1").arg(user)) != t[3].toString())
        return response.setError(403, "SecondVerifyFail", QStringLiteral("验证失败"));
    QList<DkServiceStore::Row> ssidRows;
    m_ctx.store.exec(
        "SELECT type, identity, nickname, role FROM ssids WHERE id_hash = ? AND used = 0 AND expires > ?",
        {t[0].toString(), now()}, &ssidRows);
    if (ssidRows.isEmpty())
        return response.setError(400, "InvalidTicket", QStringLiteral("验证链接无效或已过期"));
    // The checked sign-in gets a fresh ssid; the first one and the ticket are spent with it.
    int spent = -1;
    QString fresh;
    const bool ok = m_ctx.store.transaction([&] {
        spent = m_ctx.store.update("UPDATE tickets SET used = 1 WHERE id_hash = ? AND used = 0",
                                   {hashToken(ticket)});
        if (spent != 1 ||
            m_ctx.store.update("UPDATE ssids SET used = 1 WHERE id_hash = ?", {t[0].toString()}) < 0)
            return false;
        const auto& s = ssidRows[0];
        fresh =
            issueSsid(request.peer, s[0].toInt(), s[1].toString(), s[2].toString(), s[3].toString(), true);
        return !fresh.isEmpty();
    });
    if (!ok && spent == 0)
        return response.setError(400, "InvalidTicket", QStringLiteral("验证链接无效或已过期"));
    if (!ok)
        return storeFailed(m_ctx, response);
    response.setJson(200, {{"ssid", fresh}});
}

void DkAccountApi::autoLogin(DkHttpRequest& request, DkHttpResponse& response) {
    const QString ticket = request.queryValue("ticket");
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec(
        "SELECT user_id, next FROM tickets WHERE id_hash = ? AND kind = 'autologin' AND used = 0 "
        "AND expires > ?",
        {hashToken(ticket), now()}, &rows);
    if (ticket.isEmpty() || rows.isEmpty())
        return response.setError(400, "InvalidTicket", QStringLiteral("登录链接无效或已过期"));
    int spent = -1;
    QJsonObject session;
    const bool ok = m_ctx.store.transaction([&] {
        spent = m_ctx.store.update("UPDATE tickets SET used = 1 WHERE id_hash = ? AND used = 0",
                                   {hashToken(ticket)});
        if (spent == 1)
            session = createSession(rows[0][0].toLongLong(), 0, false, request);
        return !session.isEmpty();
    });
    if (!ok && spent == 0)
        return response.setError(400, "InvalidTicket", QStringLiteral("登录链接无效或已过期"));
    if (!ok)
        return storeFailed(m_ctx, response);
    QString next = rows[0][1].toString();
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x20\\x7f\\\\]"));
    if (!next.startsWith('/') || next.startsWith("//") || next.contains(unsafe))
        next = QStringLiteral("/");
    response.setBody(302, "text/plain; charset=utf-8", "redirect\n");
    response.setHeader("Location", next.toUtf8());
    response.setHeader("Set-Cookie", "zeb_sid=" + session.value("sessionId").toString().toLatin1() +
                                         "; Path=/; HttpOnly; SameSite=Lax" + (m_ctx.tls ? "; Secure" : ""));
    response.setHeader("Cache-Control", "no-store");
}

// ---- payment

void DkAccountApi::plans(DkHttpResponse& response) {
    QJsonArray list;
    for (const Plan& p : plansTable) {
        list.append(QJsonObject{{"planid", p.id},
                                {"name", QString::fromUtf8(p.name)},
                                {"price", p.price},
                                {"months", p.months},
                                {"vipLevel", p.level}});
    }
    response.setJson(200, {{"plans", list}});
}

void DkAccountApi::createOrder(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0)
        return;
    const QString planId = text(body, "planid");
    for (const Plan& p : plansTable) {
        if (planId == p.id) {
            const QString id = randomToken(12);
            if (!m_ctx.store.exec("INSERT INTO orders (id, user_id, plan, csource, price, state, created) "
                                  "VALUES (?, ?, ?, ?, ?, 'open', ?)",
                                  {id, user, planId, leftChars(text(body, "csource"), 64), p.price, now()}))
                return storeFailed(m_ctx, response);
            return response.setJson(201, {{"orderid", id}, {"state", "open"}, {"price", p.price}});
        }
    }
    response.setError(404, "NotFound", QStringLiteral("unknown plan"));
}

void DkAccountApi::completeOrder(const QString& id, DkHttpRequest& request, DkHttpResponse& response) {
    QByteArray ignored;
    request.readBody(DkServiceContext::maxJsonBody, ignored);
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0)
        return;
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT plan, state FROM orders WHERE id = ? AND user_id = ?", {id, user}, &rows);
    if (rows.isEmpty())
        return response.setError(404, "NotFound", QStringLiteral("订单不存在"));
    const QString planId = rows[0][0].toString();
    const bool ok = m_ctx.store.transaction(
        [&] {
            const int changed =
                m_ctx.store.update("UPDATE orders SET state = 'paid' WHERE id = ? AND state = 'open'", {id});
            if (changed < 0)
                return false;
            if (changed != 1)
                return true; // paid before: nothing changes
            for (const Plan& p : plansTable) {
                if (planId == p.id) {
                    QList<DkServiceStore::Row> u;
                    m_ctx.store.exec("SELECT vip_level, vip_expires FROM users WHERE id = ?", {user}, &u);
                    const qint64 from = std::max(now(), u.value(0).value(1).toLongLong());
                    const int level =
                        std::max(p.level, u.value(0).value(1).toLongLong() > now() ? u[0][0].toInt() : 0);
                    return m_ctx.store.exec("UPDATE users SET vip_level = ?, vip_expires = ? WHERE id = ?",
                                            {level, from + qint64(p.months) * 31 * 24 * 3600, user});
                }
            }
            return false;
        },
        /*durable=*/true); // a payment
    if (!ok)
        return storeFailed(m_ctx, response);
    const QJsonObject info = userInfo(user, request);
    response.setJson(200, {{"orderid", id},
                           {"state", "paid"},
                           {"vipLevel", info.value("vipLevel")},
                           {"vipExpiresAt", info.value("vipExpiresAt")}});
}

// ---- test hooks

void DkAccountApi::testHook(const QString& name, DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    const qint64 user = text(body, "userid").toLongLong();
    if (name == "expire-sessions") {
        m_ctx.store.exec("UPDATE sessions SET expires = ? WHERE user_id = ?", {now() - 1, user});
        m_ctx.forgetSessions();
    } else if (name == "user-flags") {
        for (const char* flag : {"banned", "suspended", "limited", "deleted", "active"}) {
            if (body.contains(flag))
                m_ctx.store.exec(QStringLiteral("UPDATE users SET %1 = ? WHERE id = ?").arg(flag),
                                 {body.value(flag).toBool() ? 1 : 0, user});
        }
    } else if (name == "delete-user") {
        m_ctx.store.exec("DELETE FROM users WHERE id = ?", {user});
    } else if (name == "drop-identities") {
        m_ctx.store.exec("DELETE FROM identities WHERE user_id = ?", {user});
    } else if (name == "move-identities") {
        // To user 0 they belong to nobody ("InvalidAccount" for the user), and back again.
        m_ctx.store.exec("UPDATE identities SET user_id = ? WHERE user_id = ?",
                         {text(body, "to").toLongLong(), user});
    } else {
        return response.setError(404, "NotFound", QStringLiteral("unknown test hook"));
    }
    response.setJson(200, {});
}
