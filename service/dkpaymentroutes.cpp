#include "dkpaymentroutes.h"

#include "dkapicheck.h"

#include <QJsonArray>

using namespace DkApi;
using namespace DkApiCheck;

namespace {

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

DkPaymentRoutes::DkPaymentRoutes(DkServiceContext& ctx, DkAccounts& accounts)
    : m_ctx(ctx)
    , m_accounts(accounts) {}

void DkPaymentRoutes::plans(DkHttpResponse& response) {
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

void DkPaymentRoutes::createOrder(DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    const qint64 user = readSignedInJson(m_ctx, request, response, body);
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

void DkPaymentRoutes::completeOrder(const QString& id, DkHttpRequest& request, DkHttpResponse& response) {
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
    const QJsonObject info = m_accounts.userInfo(user, request);
    response.setJson(200, {{"orderid", id},
                           {"state", "paid"},
                           {"vipLevel", info.value("vipLevel")},
                           {"vipExpiresAt", info.value("vipExpiresAt")}});
}
