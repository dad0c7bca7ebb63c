#pragma once

#include "dkhttpsync.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrlQuery>

namespace DkCore {

template <typename T> struct DkResponseBean;

/** The service's answer to one API call, taken out of its JSON envelope. */
struct DkApiReply {
    int status = 0; // HTTP status, 0 when no answer came
    QString errCode;
    QString errMsg;
    QJsonObject data;

    bool ok() const { return errCode.isEmpty(); }
};

/**
 * Requests of the service's JSON API ("/api/v1/..."), sent to a given origin and
 * carrying the session in the X-Zeb-Session header when one is given; they follow no
 * redirect to another origin.
 */
class DkApi final {
public:
    static constexpr char kNetworkError[] = "NetworkError";
    static constexpr char kBadResponse[] = "BadResponse";
    /** The service's certificate did not pass the check (unknown issuer, wrong host, expired). */
    static constexpr char kCertificateError[] = "CertificateError";
    static constexpr char kProxyAuthError[] = "ProxyAuthError";

    static QNetworkRequest request(const QString& origin, const QString& path, const QUrlQuery& query = {},
                                   const QString& sessionId = {});

    /** Blocking call; safe on any thread. An empty body with a verb other than GET sends "{}".
     *  No byte for timeoutMs ends it as a NetworkError. */
    static DkApiReply call(const QByteArray& verb, const QString& origin, const QString& path,
                           const QJsonObject& body = {}, const QString& sessionId = {},
                           const QUrlQuery& query = {}, int timeoutMs = DkHttpSync::kDefaultTimeoutMs);

    static DkApiReply parse(const DkHttpResult& result);
    static DkApiReply parse(int status, const QByteArray& body);
    /** No HTTP answer: a certificate error, or else a network error, with the transport's text. */
    static DkApiReply transportFailure(QNetworkReply::NetworkError error, const QString& text);

    /** A failed call's error as the library's callers get it (DkResponseBean's header needed). */
    template <typename T> static DkResponseBean<T> failure(const DkApiReply& reply) {
        DkResponseBean<T> bean;
        bean.errCode = reply.errCode;
        bean.errMsg = reply.errMsg;
        return bean;
    }

    /** A field as text: the service writes ids and levels as numbers or as strings; "" when missing. */
    static QString fieldText(const QJsonObject& object, const char* key);

    /** True for the decimal ids the service hands out. */
    static bool isId(const QString& id);
};

} // namespace DkCore
