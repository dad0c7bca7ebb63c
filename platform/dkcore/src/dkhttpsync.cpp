#include "dkhttpsync.h"

#include "dknetworkproxy.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace DkCore {

DkHttpResult DkHttpSync::run(const QByteArray& verb, QNetworkRequest request, const QByteArray& body,
                             int timeoutMs) {
    QNetworkAccessManager network;
    DkNetworkProxy::install(&network);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = body.isEmpty() && verb == "GET" ? network.get(request)
                                                           : network.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > kMaxBody) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    DkHttpResult result;
    result.networkError = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (tooLarge) {
        result.error = QStringLiteral("answer too large");
    } else if (status.isValid()) {
        result.transportOk = true;
        result.status = status.toInt();
        result.body = reply->readAll();
    } else {
        result.error = reply->errorString();
    }
    delete reply;
    return result;
}

} // namespace DkCore
