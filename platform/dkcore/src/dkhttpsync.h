#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

namespace DkCore {

/** What a finished HTTP exchange gave. */
struct DkHttpResult {
    bool transportOk = false; // false: no HTTP answer at all (refused, reset, timed out)
    int status = 0;
    QByteArray body;
    QString error; // the transport's description when transportOk is false
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError; // also with an HTTP answer
};

/**
 * One blocking HTTP request, safe on any thread: it brings its own network access
 * manager and event loop, so it neither needs nor disturbs the calling thread's loop
 * beyond the call. Bodies larger than maxBody fail as a transport error.
 */
class DkHttpSync final {
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr qint64 kMaxBody = 4 * 1024 * 1024;

    static DkHttpResult run(const QByteArray& verb, QNetworkRequest request, const QByteArray& body = {},
                            int timeoutMs = kDefaultTimeoutMs);
};

} // namespace DkCore
