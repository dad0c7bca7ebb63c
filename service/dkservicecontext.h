#pragma once

#include "dkapi.h"
#include "dkhttprequest.h"
#include "dkhttpresponse.h"
#include "dkservicestore.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <deque>
#include <functional>
#include <mutex>

/** Settings and shared state of one running service, handed to every request handler. */
class DkServiceContext final {
public:
    DkServiceStore store;
    QString wwwDir;
    QString listenHost = QStringLiteral("127.0.0.1");
    int port = 0;
    qint64 sessionTtl = 7 * 24 * 3600;
    bool testHooks = false;
    QString weChatAppId = QStringLiteral("wxzebdocs0000001");

    static constexpr qint64 maxJsonBody = 64 * 1024;
    static constexpr qint64 ssidLifetime = 300;
    static constexpr qint64 randCodeLifetime = 120;
    static constexpr qint64 qrCodeLifetime = 120;
    static constexpr qint64 captchaLifetime = 300;
    /** Expired QR codes still answer "expired" this long, for a page that polls one. */
    static constexpr qint64 qrCodeKeptExpired = 600;
    /** At most this many captchas and QR codes live at once; a flood pushes out the oldest. */
    static constexpr int maxLiveCodes = 20000;
    /** Sign-in attempts remembered at most (a minute's worth unless a flood outruns it). */
    static constexpr int maxAttempts = 100000;
    int signInLimit = 10; // attempts per identity per minute; 0: no limit

    /** The origin the pages and URLs of this answer use ("http://host:port"). */
    QString originOf(const DkHttpRequest& request) const;

    /** Counts one sign-in attempt for key; false once the limit per minute is passed. */
    bool countSignIn(const QString& key);

    /**
     * Sessions looked up recently (by the hash of their id): user and expiry, so that a
     * request does not read the database for them. forgetSessions() after any change of a
     * session other than its creation.
     */
    qint64 cachedSessionUser(const QString& idHash, qint64 now, quint64& generation);
    /** Keeps a session read from the database, unless forgetSessions() ran since the lookup began. */
    void cacheSession(const QString& idHash, qint64 user, qint64 expires, quint64 generation);
    void forgetSessions();

    /** Drops expired captchas, QR codes and sign-in attempts (also done as new ones come). */
    void prune(qint64 now);
    /** Captchas, QR codes and remembered sign-in attempts held now. */
    int liveEntries();

    /** One-time captchas and QR codes live in memory only. */
    QString newCaptcha(QString& code);
    bool takeCaptcha(const QString& id, const QString& code);

    struct QrCode {
        qint64 expires = 0;
        bool scanned = false;
        bool claimed = false; // a scan is storing its ssid
        QString ssid;         // handed out once, then cleared
    };
    QString newQrCode();
    bool withQrCode(const QString& id, const std::function<void(QrCode&)>& fn);

private:
    void pruneLocked(qint64 now);

    std::mutex m_sessionLock;
    QHash<QString, QPair<qint64, qint64>> m_sessions; // id hash -> user, expires
    quint64 m_sessionGeneration = 0;

    std::mutex m_lock;
    // Each table has a queue in the order of creation, which is also the order of expiry
    // (every entry of a table lives equally long), so pruning looks only at its front.
    QHash<QString, std::deque<qint64>> m_attempts;
    std::deque<QPair<qint64, QString>> m_attemptOrder;
    QHash<QString, QPair<QString, qint64>> m_captchas;
    std::deque<QPair<qint64, QString>> m_captchaOrder;
    QHash<QString, QrCode> m_qrCodes;
    std::deque<QPair<qint64, QString>> m_qrOrder;
};
