#include "dkaccountapi.h"

#include "dkapicheck.h"

#include <QRegularExpression>

using DkApiCheck::method;

DkAccountApi::DkAccountApi(DkServiceContext& ctx)
    : m_ctx(ctx)
    , m_accounts(ctx)
    , m_signIn(ctx, m_accounts)
    , m_session(ctx, m_accounts)
    , m_loginPages(ctx, m_accounts)
    , m_payment(ctx, m_accounts)
    , m_testHooks(ctx) {}

bool DkAccountApi::handle(DkHttpRequest& request, DkHttpResponse& response) {
    const QString& p = request.path;
    static const QRegularExpression qrPath(
        QStringLiteral("^/api/v1/web/qrcode/([A-Za-z0-9_-]{1,64})(/scan)?$"));
    static const QRegularExpression orderPath(
        QStringLiteral("^/api/v1/pay/orders/([A-Za-z0-9_-]{1,64})/complete$"));

    if (p == "/api/v1/auth/url") {
        if (method(request, response, {"GET"}))
            m_signIn.authUrl(request, response);
    } else if (p == "/api/v1/auth/verify") {
        if (method(request, response, {"POST"}))
            m_signIn.verify(request, response);
    } else if (p == "/api/v1/auth/twice-verify" || p == "/api/v1/auth/twice-verify/url") {
        if (method(request, response, {"POST"}))
            m_signIn.twiceVerify(request, response, p.endsWith("/url"));
    } else if (p == "/api/v1/session/ssid") {
        if (method(request, response, {"POST"}))
            m_signIn.loginSsid(request, response);
    } else if (p == "/api/v1/session/register") {
        if (method(request, response, {"POST"}))
            m_signIn.registerSsid(request, response);
    } else if (p == "/api/v1/session/randcode") {
        if (method(request, response, {"POST"}))
            m_signIn.loginRandCode(request, response);
    } else if (p == "/api/v1/session") {
        if (method(request, response, {"GET", "DELETE"}))
            m_session.session(request, response);
    } else if (p == "/api/v1/user/info") {
        if (method(request, response, {"GET"}))
            m_session.info(request, response);
    } else if (p == "/api/v1/authorized-url") {
        if (method(request, response, {"POST"}))
            m_session.authorizedUrl(request, response);
    } else if (p == "/api/v1/web/autologin") {
        if (method(request, response, {"GET"}))
            m_session.autoLogin(request, response);
    } else if (p == "/api/v1/web/qrcode") {
        if (method(request, response, {"POST"}))
            m_loginPages.qrCreate(request, response);
    } else if (const auto m = qrPath.match(p); m.hasMatch()) {
        if (m.captured(2).isEmpty()) {
            if (method(request, response, {"GET"}))
                m_loginPages.qrState(m.captured(1), request, response);
        } else if (method(request, response, {"POST"})) {
            m_loginPages.qrScan(m.captured(1), request, response);
        }
    } else if (p == "/api/v1/web/identity-login") {
        if (method(request, response, {"POST"}))
            m_loginPages.identityLogin(request, response);
    } else if (p == "/api/v1/web/captcha") {
        if (method(request, response, {"GET"}))
            m_loginPages.captcha(request, response);
    } else if (p == "/api/v1/web/account-login") {
        if (method(request, response, {"POST"}))
            m_loginPages.accountLogin(request, response);
    } else if (p == "/api/v1/web/second-check") {
        if (method(request, response, {"GET", "POST"}))
            m_loginPages.secondCheck(request, response);
    } else if (p == "/api/v1/pay/plans") {
        if (method(request, response, {"GET"}))
            m_payment.plans(response);
    } else if (p == "/api/v1/pay/orders") {
        if (method(request, response, {"POST"}))
            m_payment.createOrder(request, response);
    } else if (const auto order = orderPath.match(p); order.hasMatch()) {
        if (method(request, response, {"POST"}))
            m_payment.completeOrder(order.captured(1), request, response);
    } else if (p.startsWith("/api/v1/test/") && m_ctx.testHooks) {
        if (method(request, response, {"POST"}))
            m_testHooks.run(p.mid(13), request, response);
    } else {
        return false; // avatars are drawn by the page server
    }
    return true;
}
