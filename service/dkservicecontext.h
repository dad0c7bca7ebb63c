#pragma once

#include "dkapi.h"
#include "dkhttprequest.h"
#include "dkhttpresponse.h"
#include "dkratelimiter.h"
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
    /** An unfinished upload whose part file took no byte for this long is removed. */
    qint64 uploadMaxAge = 24 * 3600;
    bool testHooks = false;
    /** Served over TLS: the origins are https and the session cookie is a secure one. */
    bool tls = false;
    QString weChatAppId = QStringLiteral("wxzebdocs0000001");

    static constexpr qint64 maxJsonBody = 64 * 1024;
    static constexpr qint64 ssidLifetime = 300;
    static constexpr qint64 randCodeLifetime = 120;
    static constexpr qint64 qrCodeLifetime = 120;
    static constexpr qint64 captchaLifetime = 300;
    /** Expired QR codes still answer "expired" this long, for a page that polls one. */
    static constexpr qint64 qrCodeKeptExpired = 600;
    /** At most this many captchas and QR codes live at once; beyond, the oldest go first. */
    static constexpr int maxLiveCodes = 20000;
    /** Keys (identities, accounts, peers) each rate table remembers at most. */
    static constexpr int maxRateKeys = 100000;

    /** Sign-in attempts per identity or existing account and minute (0: no limit). */
    DkRateLimiter signIns{10, 60, maxRateKeys};
    /** Failed sign-ins per peer address and minute (0: no limit). */
    DkRateLimiter peerSignIns{60, 60, maxRateKeys};
    /** Captchas, QR codes and ssids a peer address may ask for per minute (0: no limit). */
    DkRateLimiter peerCodeRate{120, 60, maxRateKeys};
    /** Accounts a peer address may register per hour (0: no limit). */
    DkRateLimiter peerRegistrations{20, 3600, maxRateKeys};
    /**
     * Captchas, QR codes and ssids of each kind that one peer address holds at once: its
     * newest push out its own oldest, never those of another peer (0: no bound per peer).
     */
    int peerLiveCodes = 100;

    /** The origin the pages and URLs of this answer use ("http[s]://host:port"). */
    QString originOf(const DkHttpRequest& request) const;

    /**
     * Sessions looked up recently (by the hash of their id): user and expiry, so that a
     * request does not read the database for them. forgetSessions() after any change of a
     * session other than its creation.
     */
    qint64 cachedSessionUser(const QString& idHash, qint64 now, quint64& generation);
    /** Keeps a session read from the database, unless forgetSessions() ran since the lookup began. */
    void cacheSession(const QString& idHash, qint64 user, qint64 expires, quint64 generation);
    void forgetSessions();

    /** Drops expired captchas, QR codes and rate windows (also done as new ones come). */
    void prune(qint64 now);

    /** One-time captchas and QR codes live in memory only. */
    QString newCaptcha(const QString& peer, QString& code);
    bool takeCaptcha(const QString& id, const QString& code);

    struct QrCode {
        qint64 expires = 0;
        bool scanned = false;
        bool claimed = false; // a scan is storing its ssid
        QString ssid;         // handed out once, then cleared
    };
    QString newQrCode(const QString& peer);
    bool withQrCode(const QString& id, const std::function<void(QrCode&)>& fn);
    /**
     * Notes an ssid (by its hash) that peer asked for; returns the hash of the peer's own
     * oldest ssid that this one pushes out of its bound (its row is to be deleted), or empty.
     */
    QString noteSsid(const QString& peer, const QString& hash);

private:
    /** The ids one peer address holds, oldest first; each list at most peerLiveCodes long. */
    struct PeerCodes {
        QList<QString> captchas, qrCodes, ssids;
        qint64 last = 0; // when the peer last asked for one
    };
    void pruneLocked(qint64 now);
    /** Adds id to the peer's list; returns the id it pushes out, or empty. */
    QString keepForPeer(const QString& peer, QList<QString> PeerCodes::*list, const QString& id, qint64 now);

    std::mutex m_sessionLock;
    QHash<QString, QPair<qint64, qint64>> m_sessions; // id hash -> user, expires
    quint64 m_sessionGeneration = 0;

    std::mutex m_lock;
    // Each table has a queue in the order of creation, which is also the order of expiry
    // (every entry of a table lives equally long), so pruning looks only at its front.
    QHash<QString, QPair<QString, qint64>> m_captchas;
    std::deque<QPair<qint64, QString>> m_captchaOrder;
    QHash<QString, QrCode> m_qrCodes;
    std::deque<QPair<qint64, QString>> m_qrOrder;
    QHash<QString, PeerCodes> m_peerCodes;
    /** Ids in all the lists of m_peerCodes (which keep those that expired until pushed out or pruned). */
    int m_peerIds = 0;
    static constexpr int maxPeerIds = 3 * maxLiveCodes;
};
