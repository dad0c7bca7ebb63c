#include "dkloginpageroutes.h"

#include "dkapicheck.h"

#include <QRegularExpression>

using namespace DkApi;
using namespace DkApiCheck;

DkLoginPageRoutes::DkLoginPageRoutes(DkServiceContext& ctx, DkAccounts& accounts)
    : m_ctx(ctx)
    , m_accounts(accounts) {}

void DkLoginPageRoutes::qrCreate(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    if (text(body, "accessid") != m_ctx.weChatAppId)
        return response.setError(400, "InvalidCallback", QStringLiteral("无效的回调地址"));
    if (!m_accounts.allowCode(request, response))
        return;
    response.setJson(
        201, {{"codeId", m_ctx.newQrCode(request.peer)}, {"expiresIn", DkServiceContext::qrCodeLifetime}});
}

void DkLoginPageRoutes::qrState(const QString& id, const DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject data;
    const bool found = m_ctx.withQrCode(id, [&](DkServiceContext::QrCode& code) {
        if (code.scanned) {
            data.insert("state", "scanned");
            // The ssid is handed out once, in a body: a HEAD, which has none, leaves it.
            if (!code.ssid.isEmpty() && request.method != "HEAD")
                data.insert("ssid", std::exchange(code.ssid, QString()));
        } else {
            data.insert("state", code.expires > now() ? "waiting" : "expired");
        }
    });
    if (!found)
        return response.setError(404, "NotFound", QStringLiteral("二维码不存在"));
    response.setJson(200, data);
}

void DkLoginPageRoutes::qrScan(const QString& id, DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    QString identity;
    if (!readJson(request, response, body) || !readIdentity(body, response, identity))
        return;
    if (!m_accounts.allowCode(request, response))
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
    const QString ssid = m_accounts.issueSsid(request.peer, 2, identity,
                                              leftChars(text(body, "nickname"), 32), QString(), false);
    m_ctx.withQrCode(id, [&](DkServiceContext::QrCode& code) {
        code.claimed = false;
        code.scanned = !ssid.isEmpty();
        code.ssid = ssid;
    });
    if (ssid.isEmpty())
        return storeFailed(m_ctx, response);
    response.setJson(200, {});
}

void DkLoginPageRoutes::identityLogin(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    const int type = text(body, "type").toInt();
    const QString callback = body.contains("callback") ? text(body, "callback") : QStringLiteral("client");
    if (type != 1 && type != 2 && type != 4)
        return response.setError(400, "BadRequest", QStringLiteral("type must be 1, 2 or 4"));
    QString identity;
    if (!readIdentity(body, response, identity))
        return;
    if (callback != "client")
        return response.setError(400, "InvalidCallback", QStringLiteral("无效的回调地址"));
    if (!m_accounts.allowCode(request, response))
        return;
    QString role;
    if (m_accounts.identityUser(type, identity, &role) == 0)
        role = leftChars(text(body, "role"), 16);
    const QString ssid = m_accounts.issueSsid(request.peer, type, identity,
                                              leftChars(text(body, "nickname"), 32), role, false);
    if (ssid.isEmpty())
        return storeFailed(m_ctx, response);
    response.setJson(200, {{"ssid", ssid}});
}

void DkLoginPageRoutes::captcha(const DkHttpRequest& request, DkHttpResponse& response) {
    if (!m_accounts.allowCode(request, response))
        return;
    QString code;
    const QString id = m_ctx.newCaptcha(request.peer, code);
    response.setJson(200, {{"captchaId", id}, {"code", code}});
}

void DkLoginPageRoutes::accountLogin(DkHttpRequest& request, DkHttpResponse& response) {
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
        return rateLimited(response);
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
    if (!m_accounts.userExists(id[0].toLongLong()))
        return response.setError(500, "unKnownError", QStringLiteral("account data inconsistent"));
    const QString code = randomToken();
    if (!m_ctx.store.exec("INSERT INTO randcodes (id_hash, user_id, expires) VALUES (?, ?, ?)",
                          {hashToken(code), id[0].toLongLong(), now() + DkServiceContext::randCodeLifetime}))
        return storeFailed(m_ctx, response);
    response.setJson(200, {{"randCode", code}});
}

void DkLoginPageRoutes::secondCheck(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    const bool check = request.method == "POST"; // else GET or HEAD: what the page shows
    if (check && !readJson(request, response, body))
        return;
    const auto invalidTicket = [&] {
        response.setError(400, "InvalidTicket", QStringLiteral("验证链接无效或已过期"));
    };
    const QString ticket = check ? text(body, "ticket") : request.queryValue("ticket");
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT t.ssid_hash, t.user_id, u.phone, u.twice_code_hash FROM tickets t "
                     "JOIN users u ON u.id = t.user_id "
                     "WHERE t.id_hash = ? AND t.kind = 'twice' AND t.used = 0 AND t.expires > ?",
                     {hashToken(ticket), now()}, &rows);
    if (ticket.isEmpty() || rows.isEmpty())
        return invalidTicket();
    const auto& t = rows[0];
    const QString phone = t[2].toString();
    if (!check) {
        const QString masked = phone.size() == 11 ? phone.left(3) + "****" + phone.right(4) : QString();
        return response.setJson(200, {{"maskedPhone", masked}});
    }
    const qint64 user = t[1].toLongLong();
    if (!m_accounts.countSignIn(QStringLiteral("twice:%1").arg(user), response))
        return;
    const QString code = text(body, "code");
    if (code.isEmpty() || hashSecret(code, QStringLiteral("twice:%1").arg(user)) != t[3].toString())
        return response.setError(403, "SecondVerifyFail", QStringLiteral("验证失败"));
    QList<DkServiceStore::Row> ssidRows;
    m_ctx.store.exec(
        "SELECT type, identity, nickname, role FROM ssids WHERE id_hash = ? AND used = 0 AND expires > ?",
        {t[0].toString(), now()}, &ssidRows);
    if (ssidRows.isEmpty())
        return invalidTicket();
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
        fresh = m_accounts.issueSsid(request.peer, s[0].toInt(), s[1].toString(), s[2].toString(),
                                     s[3].toString(), true);
        return !fresh.isEmpty();
    });
    if (!ok && spent == 0)
        return invalidTicket();
    if (!ok)
        return storeFailed(m_ctx, response);
    response.setJson(200, {{"ssid", fresh}});
}
