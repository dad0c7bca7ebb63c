#include "dkapi.h"

#include "dklog.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace DkCore {

QNetworkRequest DkApi::request(const QString& origin, const QString& path, const QUrlQuery& query,
                               const QString& sessionId) {
    QUrl url(origin);
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    // A redirect keeps the request's headers: the session goes to no other origin that way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!sessionId.isEmpty())
        request.setRawHeader("X-Zeb-Session", sessionId.toLatin1());
    return request;
}

DkApiReply DkApi::call(const QByteArray& verb, const QString& origin, const QString& path,
                       const QJsonObject& body, const QString& sessionId, const QUrlQuery& query,
                       int timeoutMs) {
    const QByteArray payload =
        verb == "GET" || verb == "HEAD" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    const DkHttpResult result =
        DkHttpSync::run(verb, request(origin, path, query, sessionId), payload, timeoutMs);
    if (!result.transportOk || result.networkError == QNetworkReply::ProxyAuthenticationRequiredError)
        DkAllCommon::writeLog(
            QStringLiteral("dkcore: %1 %2 failed: %3").arg(QString::fromLatin1(verb), path, result.error));
    return parse(result);
}

DkApiReply DkApi::parse(const DkHttpResult& result) {
    // The proxy's own 407 answer is no answer of the service.
    if (!result.transportOk || result.networkError == QNetworkReply::ProxyAuthenticationRequiredError)
        return transportFailure(result.networkError, QString());
    return parse(result.status, result.body);
}

DkApiReply DkApi::transportFailure(QNetworkReply::NetworkError error, const QString& text) {
    DkApiReply reply;
    if (error == QNetworkReply::SslHandshakeFailedError) {
        // Never retried or passed over: the same sentence as the pages' certificate error.
        reply.errCode = QLatin1String(kCertificateError);
        reply.errMsg = QStringLiteral("服务的安全证书有问题，无法安全连接");
        return reply;
    }
    if (error == QNetworkReply::ProxyAuthenticationRequiredError) {
        // The user declined to give credentials, or the proxy refused them: not retried either.
        reply.errCode = QLatin1String(kProxyAuthError);
        reply.errMsg = QStringLiteral("代理服务器需要用户名和密码，未能通过它的验证");
        return reply;
    }
    // The login view shows its own "network unavailable" text for an empty message.
    reply.errCode = QLatin1String(kNetworkError);
    reply.errMsg = text;
    return reply;
}

DkApiReply DkApi::parse(int status, const QByteArray& body) {
    DkApiReply reply;
    reply.status = status;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const QJsonObject envelope = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !envelope.value(QLatin1String("errCode")).isString()) {
        reply.errCode = QLatin1String(kBadResponse);
        reply.errMsg = QStringLiteral("HTTP %1 without the service's JSON answer").arg(status);
        return reply;
    }
    reply.errCode = envelope.value(QLatin1String("errCode")).toString();
    reply.errMsg = envelope.value(QLatin1String("errMsg")).toString();
    reply.data = envelope.value(QLatin1String("data")).toObject();
    if (reply.errCode.isEmpty() && (status < 200 || status > 299)) {
        reply.errCode = QLatin1String(kBadResponse);
        reply.errMsg = QStringLiteral("HTTP %1 without an error code").arg(status);
    }
    return reply;
}

QString DkApi::fieldText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

bool DkApi::isId(const QString& id) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
    return digits.match(id).hasMatch();
}

} // namespace DkCore
