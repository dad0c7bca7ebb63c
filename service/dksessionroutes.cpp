/*
 * Answers calls around a signed-in session: its state and logout, the user's information, and a
 * one-time link that signs a browser in. The signed-in handlers first resolve the user and stop at
 * 0. authorizedUrl stores a ticket together with a local path, and autoLogin later trades that
 * ticket for a new session and its cookie. Session ids and tickets are looked up by hash, so the
 * database rows need no raw token.
 */
#include "dksessionroutes.h"

#include "dkapicheck.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace DkApi;
using namespace DkApiCheck;

DkSessionRoutes::DkSessionRoutes(DkServiceContext& ctx, DkAccounts& accounts)
    : m_ctx(ctx)
    , m_accounts(accounts) {}

void DkSessionRoutes::session(DkHttpRequest& request, DkHttpResponse& response) {
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0)
        return;
    const QString hash = hashToken(sessionId(request));
    if (request.method == "DELETE") {
        const bool ok = m_ctx.store.exec("DELETE FROM sessions WHERE id_hash = ?", {hash});
        // Runs whether or not the delete worked, so it has to stay ahead of the error return.
        m_ctx.forgetSessions();
        if (!ok)
            return storeFailed(m_ctx, response);
        return response.setJson(200, {});
    }
    const qint64 expires =
        m_ctx.store.value("SELECT expires FROM sessions WHERE id_hash = ?", {hash}).toLongLong();
    response.setJson(200, {{"userid", QString::number(user)}, {"expiresAt", expires}});
}

void DkSessionRoutes::info(DkHttpRequest& request, DkHttpResponse& response) {
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0)
        return;
    if (!m_accounts.userExists(user))
        return response.setError(404, "UserNotExists", QStringLiteral("用户不存在"));
    // A user row can exist with no identity left; that answers 400, while a missing user answers
    // 404.
    if (m_ctx.store.value("SELECT COUNT(*) FROM identities WHERE user_id = ?", {user}).toLongLong() == 0)
        return response.setError(400, "InvalidAccount", QStringLiteral("账号无效"));
    if (m_accounts.answerBlocked(user, 0, QString(), response))
        return;
    response.setJson(200, m_accounts.userInfo(user, request));
}

void DkSessionRoutes::authorizedUrl(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    const qint64 user = readSignedInJson(m_ctx, request, response, body);
    if (user == 0)
        return;
    const QUrl target(text(body, "url"), QUrl::StrictMode);
    const QUrl origin(m_ctx.originOf(request));
    // A missing port reads as 80 on both sides, so an http origin without a port matches a target
    // that ends in :80.
    if (!target.isValid() || target.scheme() != origin.scheme() || target.host() != origin.host() ||
        target.port(80) != origin.port(80) || !target.userInfo().isEmpty())
        return response.setError(400, "InvalidUrl", QStringLiteral("not a URL of this service"));
    QString next = target.path(QUrl::FullyEncoded);
    if (next.isEmpty())
        next = QStringLiteral("/");
    if (target.hasQuery())
        next += '?' + target.query(QUrl::FullyEncoded);
    const QString ticket = randomToken();
    // next holds only path and query, so a fragment is dropped. The ticket lives 60 seconds.
    if (!m_ctx.store.exec(
            "INSERT INTO tickets (id_hash, kind, user_id, next, expires) VALUES (?, 'autologin', ?, ?, ?)",
            {hashToken(ticket), user, next, now() + 60}))
        return storeFailed(m_ctx, response);
    QUrlQuery query;
    query.addQueryItem("ticket", ticket);
    // Encoded whole so that its own ? and & stay inside this one value: /a?b=1 becomes
    // %2Fa%3Fb%3D1. autoLogin does not read it back; it redirects to the next stored with the
    // ticket.
    query.addQueryItem("next", QString::fromLatin1(QUrl::toPercentEncoding(next)));
    response.setJson(
        200, {{"url", origin.toString() + "/api/v1/web/autologin?" + query.toString(QUrl::FullyEncoded)}});
}

void DkSessionRoutes::autoLogin(DkHttpRequest& request, DkHttpResponse& response) {
    const QString ticket = request.queryValue("ticket");
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec(
        "SELECT user_id, next FROM tickets WHERE id_hash = ? AND kind = 'autologin' AND used = 0 "
        "AND expires > ?",
        {hashToken(ticket), now()}, &rows);
    const QString invalid = QStringLiteral("登录链接无效或已过期");
    if (ticket.isEmpty() || rows.isEmpty())
        return response.setError(400, "InvalidTicket", invalid);
    QString next = rows[0][1].toString();
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x20\\x7f\\\\]"));
    // Browsers read // and a backslash after the first slash as the start of another host, and a
    // line break would end the Location header, so such values fall back to the root page.
    if (!next.startsWith('/') || next.startsWith("//") || next.contains(unsafe))
        next = QStringLiteral("/");
    // A HEAD looks at the link: the ticket stays for the GET that signs the browser in.
    QByteArray cookie;
    if (request.method != "HEAD") {
        QJsonObject session;
        // The select above reserves nothing; the ticket is spent here. On false the handler
        // returns without touching the response, so no redirect or cookie goes out.
        if (!m_accounts.spendForSession("tickets", hashToken(ticket), rows[0][0].toLongLong(), 0, request,
                                        response, "InvalidTicket", invalid, session))
            return;
        cookie = "zeb_sid=" + session.value("sessionId").toString().toLatin1() +
                 "; Path=/; HttpOnly; SameSite=Lax" + (m_ctx.tls ? "; Secure" : "");
    }
    response.setBody(302, "text/plain; charset=utf-8", "redirect\n");
    response.setHeader("Location", next.toUtf8());
    if (!cookie.isEmpty())
        response.setHeader("Set-Cookie", cookie);
    response.setHeader("Cache-Control", "no-store");
}
