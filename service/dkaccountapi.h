#pragma once

#include "dkaccounts.h"
#include "dkloginpageroutes.h"
#include "dkpaymentroutes.h"
#include "dksessionroutes.h"
#include "dksigninroutes.h"
#include "dktesthookroutes.h"

/**
 * The router of the account side: sign-in, sessions, user information, the login pages' calls,
 * payment orders and the test hooks. It checks each route's method; the groups of routes do
 * the rest.
 */
class DkAccountApi final {
public:
    explicit DkAccountApi(DkServiceContext& ctx);

    /** Answers the request when its path belongs to this API; false otherwise. */
    bool handle(DkHttpRequest& request, DkHttpResponse& response);

private:
    DkServiceContext& m_ctx;
    DkAccounts m_accounts;
    DkSignInRoutes m_signIn;
    DkSessionRoutes m_session;
    DkLoginPageRoutes m_loginPages;
    DkPaymentRoutes m_payment;
    DkTestHookRoutes m_testHooks;
};
