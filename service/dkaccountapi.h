#pragma once

#include "dkservicecontext.h"

/**
 * Sign-in, sessions, user information, the login pages' calls and payment orders.
 * Every secret the service hands out (session id, ssid, random code, ticket) is stored
 * only as its SHA-256; passwords and second-check codes as PBKDF2 hashes.
 */
class DkAccountApi final {
public:
    explicit DkAccountApi(DkServiceContext& ctx);

    /** Answers the request when its path belongs to this API; false otherwise. */
    bool handle(DkHttpRequest& request, DkHttpResponse& response);

    /** Creates a session for user; returns the session object of the API (with its id). */
    QJsonObject createSession(qint64 userId, int loginType, bool newUser, const DkHttpRequest& request);
    QJsonObject userInfo(qint64 userId, const DkHttpRequest& request);

    /** Empty when the user may sign in with this login type and role, else the error code. */
    QString blockCode(qint64 userId, int loginType, const QString& role, int& status);

private:
    struct Ssid {
        QString hash;
        int type = 0;
        QString identity;
        QString nickname;
        QString role;
        bool secondChecked = false;
    };
    /** Counts a sign-in attempt for key; false, with the refusal answered, when there are too many. */
    bool countSignIn(const QString& key, DkHttpResponse& response);
    /** Counts a captcha, QR code or ssid the peer asks for; false, with the refusal answered, past its rate.
     */
    bool allowCode(const DkHttpRequest& request, DkHttpResponse& response);
    /** True when blockCode refuses the sign-in; the refusal is then answered. */
    bool answerBlocked(qint64 userId, int loginType, const QString& role, DkHttpResponse& response);
    bool findSsid(const QJsonObject& body, DkHttpResponse& response, Ssid& out);
    /** The user a valid, unspent ssid of the body signs in, or 0 with the error answered. */
    qint64 ssidUser(DkHttpRequest& request, DkHttpResponse& response, Ssid& ssid);
    QString issueSsid(const QString& peer, int type, const QString& identity, const QString& nickname,
                      const QString& role, bool secondChecked);
    qint64 identityUser(int type, const QString& identity, QString* role = nullptr);
    bool userExists(qint64 userId);

    void authUrl(DkHttpRequest& request, DkHttpResponse& response);
    void verify(DkHttpRequest& request, DkHttpResponse& response);
    void twiceVerify(DkHttpRequest& request, DkHttpResponse& response, bool wantUrl);
    void loginSsid(DkHttpRequest& request, DkHttpResponse& response);
    void registerSsid(DkHttpRequest& request, DkHttpResponse& response);
    void loginRandCode(DkHttpRequest& request, DkHttpResponse& response);
    void session(DkHttpRequest& request, DkHttpResponse& response);
    void info(DkHttpRequest& request, DkHttpResponse& response);
    void authorizedUrl(DkHttpRequest& request, DkHttpResponse& response);

    void qrCreate(DkHttpRequest& request, DkHttpResponse& response);
    void qrState(const QString& id, DkHttpResponse& response);
    void qrScan(const QString& id, DkHttpRequest& request, DkHttpResponse& response);
    void identityLogin(DkHttpRequest& request, DkHttpResponse& response);
    void captcha(const DkHttpRequest& request, DkHttpResponse& response);
    void accountLogin(DkHttpRequest& request, DkHttpResponse& response);
    void secondCheck(DkHttpRequest& request, DkHttpResponse& response);
    void autoLogin(DkHttpRequest& request, DkHttpResponse& response);

    void plans(DkHttpResponse& response);
    void createOrder(DkHttpRequest& request, DkHttpResponse& response);
    void completeOrder(const QString& id, DkHttpRequest& request, DkHttpResponse& response);

    void testHook(const QString& name, DkHttpRequest& request, DkHttpResponse& response);

    DkServiceContext& m_ctx;
};
