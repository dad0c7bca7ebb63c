#pragma once

#include "dkaccounts.h"

/**
 * The calls of the service's own login pages: QR codes and their scan, third-party identity
 * sign-in, captchas, account and password sign-in, and the second check. Each success hands
 * the page an ssid or a random code, which the client then signs in with.
 */
class DkLoginPageRoutes final {
public:
    DkLoginPageRoutes(DkServiceContext& ctx, DkAccounts& accounts);

    void qrCreate(DkHttpRequest& request, DkHttpResponse& response);
    void qrState(const QString& id, const DkHttpRequest& request, DkHttpResponse& response);
    void qrScan(const QString& id, DkHttpRequest& request, DkHttpResponse& response);
    void identityLogin(DkHttpRequest& request, DkHttpResponse& response);
    void captcha(const DkHttpRequest& request, DkHttpResponse& response);
    void accountLogin(DkHttpRequest& request, DkHttpResponse& response);
    /** GET tells the masked phone of a ticket; POST checks its code and answers a fresh ssid. */
    void secondCheck(DkHttpRequest& request, DkHttpResponse& response);

private:
    DkServiceContext& m_ctx;
    DkAccounts& m_accounts;
};
