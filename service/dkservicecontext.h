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
    static constexpr int signInLimit = 10; // attempts per identity per minute

    /** The origin the pages and URLs of this answer use ("http://host:port"). */
    QString originOf(const DkHttpRequest& request) const;

    /** Counts one sign-in attempt for key; false once the limit per minute is passed. */
    bool countSignIn(const QString& key);

    /** One-time captchas and QR codes live in memory only. */
    QString newCaptcha(QString& code);
    bool takeCaptcha(const QString& id, const QString& code);

    struct QrCode {
        qint64 expires = 0;
        bool scanned = false;
        QString ssid; // handed out once, then cleared
    };
    QString newQrCode();
    bool withQrCode(const QString& id, const std::function<void(QrCode&)>& fn);

private:
    std::mutex m_lock;
    QHash<QString, std::deque<qint64>> m_attempts;
    QHash<QString, QPair<QString, qint64>> m_captchas;
    QHash<QString, QrCode> m_qrCodes;
};
