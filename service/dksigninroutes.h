#pragma once

#include "dkaccounts.h"

/**
 * The client's sign-in: the login page URLs, the checks on an ssid, and signing in or
 * registering with an ssid or a random code (each ends in a new session).
 */
class DkSignInRoutes final {
public:
    DkSignInRoutes(DkServiceContext& ctx, DkAccounts& accounts);

    void authUrl(DkHttpRequest& request, DkHttpResponse& response);
    void verify(DkHttpRequest& request, DkHttpResponse& response);
    void twiceVerify(DkHttpRequest& request, DkHttpResponse& response, bool wantUrl);
    void loginSsid(DkHttpRequest& request, DkHttpResponse& response);
    void registerSsid(DkHttpRequest& request, DkHttpResponse& response);
    void loginRandCode(DkHttpRequest& request, DkHttpResponse& response);

private:
    DkServiceContext& m_ctx;
    DkAccounts& m_accounts;
};
