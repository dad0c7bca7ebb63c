#pragma once

#include "dkaccounts.h"

/** Membership plans and their orders: an order paid makes its user a member for the plan's months. */
class DkPaymentRoutes final {
public:
    DkPaymentRoutes(DkServiceContext& ctx, DkAccounts& accounts);

    void plans(DkHttpResponse& response);
    void createOrder(DkHttpRequest& request, DkHttpResponse& response);
    void completeOrder(const QString& id, DkHttpRequest& request, DkHttpResponse& response);

private:
    DkServiceContext& m_ctx;
    DkAccounts& m_accounts;
};
