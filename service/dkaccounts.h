#pragma once

#include "dkservicecontext.h"

/**
 * The account records every group of account routes works on: users, identities, ssids and
 * sessions. Every secret the service hands out (session id, ssid, random code, ticket) is
 * stored only as its SHA-256; passwords and second-check codes as PBKDF2 hashes.
 */
class DkAccounts final {
public:
    explicit DkAccounts(DkServiceContext& ctx);

    /** An unspent ssid as its row holds it. */
    struct Ssid {
        QString hash;
        int type = 0;
        QString identity;
        QString nickname;
        QString role;
        bool secondChecked = false;
    };

    /** Creates a session for user; returns the session object of the API (with its id). */
    QJsonObject createSession(qint64 userId, int loginType, bool newUser, const DkHttpRequest& request);
    /**
     * Spends the one-time code of table with this hash and opens a session for user, both or
     * neither. False with the refusal answered: spentCode and spentMessage when another request
     * spent the code first, else the store's failure.
     */
    bool spendForSession(const char* table, const QString& hash, qint64 userId, int loginType,
                         const DkHttpRequest& request, DkHttpResponse& response, const char* spentCode,
                         const QString& spentMessage, QJsonObject& session);
    QJsonObject userInfo(qint64 userId, const DkHttpRequest& request);

    /** Empty when the user may sign in with this login type and role, else the error code. */
    QString blockCode(qint64 userId, int loginType, const QString& role, int& status);
    /** True when blockCode refuses the sign-in; the refusal is then answered. */
    bool answerBlocked(qint64 userId, int loginType, const QString& role, DkHttpResponse& response);
    /** True when the user signs in with a second check and this sign-in has not had it yet. */
    bool needsSecondCheck(qint64 userId, const Ssid& ssid);

    /** Counts a sign-in attempt for key; false, with the refusal answered, when there are too many. */
    bool countSignIn(const QString& key, DkHttpResponse& response);
    /** Counts a captcha, QR code or ssid the peer asks for; false, with the refusal answered, past its rate.
     */
    bool allowCode(const DkHttpRequest& request, DkHttpResponse& response);

    /** The unspent ssid the body names; false with the refusal answered. */
    bool findSsid(const QJsonObject& body, DkHttpResponse& response, Ssid& out);
    /** Reads the body and its ssid: false with the refusal answered. */
    bool readSsid(DkHttpRequest& request, DkHttpResponse& response, QJsonObject& body, Ssid& out);
    /** The user a valid, unspent ssid of the body signs in, or 0 with the error answered. */
    qint64 ssidUser(DkHttpRequest& request, DkHttpResponse& response, Ssid& ssid);
    QString issueSsid(const QString& peer, int type, const QString& identity, const QString& nickname,
                      const QString& role, bool secondChecked);
    static void answerInvalidSsid(DkHttpResponse& response);

    qint64 identityUser(int type, const QString& identity, QString* role = nullptr);
    bool userExists(qint64 userId);

private:
    DkServiceContext& m_ctx;
};
