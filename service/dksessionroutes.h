#pragma once

#include "dkaccounts.h"

/** The signed-in session: its state and logout, the user's information, signed-in page URLs. */
class DkSessionRoutes final {
public:
    DkSessionRoutes(DkServiceContext& ctx, DkAccounts& accounts);

    /** GET answers the session's user and expiry; DELETE ends it. */
    void session(DkHttpRequest& request, DkHttpResponse& response);
    void info(DkHttpRequest& request, DkHttpResponse& response);
    /** A one-time URL that signs a page of this service in (through autoLogin). */
    void authorizedUrl(DkHttpRequest& request, DkHttpResponse& response);
    void autoLogin(DkHttpRequest& request, DkHttpResponse& response);

private:
    DkServiceContext& m_ctx;
    DkAccounts& m_accounts;
};
