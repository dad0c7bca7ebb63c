/*
 * Changes accounts and sessions directly in the database, picking the change by the hook's name.
 * The body is read before the name is looked at, so an unknown hook with an unreadable body gets
 * the body's error. A known hook answers 200 with an empty object.
 */
#include "dktesthookroutes.h"

#include "dkapicheck.h"

using namespace DkApi;
using namespace DkApiCheck;

DkTestHookRoutes::DkTestHookRoutes(DkServiceContext& ctx)
    : m_ctx(ctx) {}

void DkTestHookRoutes::run(const QString& name, DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    if (!readJson(request, response, body))
        return;
    // A missing or non-numeric userid becomes 0.
    const qint64 user = text(body, "userid").toLongLong();
    if (name == "expire-sessions") {
        m_ctx.store.exec("UPDATE sessions SET expires = ? WHERE user_id = ?", {now() - 1, user});
        m_ctx.forgetSessions();
    } else if (name == "user-flags") {
        for (const char* flag : {"banned", "suspended", "limited", "deleted", "active"}) {
            // Flags absent from the body keep their value, and a value that is not a boolean
            // counts as false. Column names cannot be bound, so the name comes from the fixed
            // list.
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
