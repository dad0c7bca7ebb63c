#include "zebe2ecdp.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

namespace {

QByteArray httpGet(const QString& url, int timeoutMs) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QByteArray body;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    reply->abort();
    delete reply;
    return body;
}

} // namespace

QList<ZebCdpTarget> ZebCdpEndpoint::pages() const {
    QList<ZebCdpTarget> targets;
    const QByteArray body = httpGet(QStringLiteral("http://127.0.0.1:%1/json/list").arg(m_port), 5000);
    const QJsonArray list = QJsonDocument::fromJson(body).array();
    for (const QJsonValue& value : list) {
        const QJsonObject o = value.toObject();
        if (o.value(QLatin1String("type")).toString() != QLatin1String("page"))
            continue;
        targets.append({o.value(QLatin1String("id")).toString(), o.value(QLatin1String("type")).toString(),
                        o.value(QLatin1String("url")).toString(), o.value(QLatin1String("title")).toString(),
                        o.value(QLatin1String("webSocketDebuggerUrl")).toString()});
    }
    return targets;
}

bool ZebCdpEndpoint::waitForPage(const std::function<bool(const ZebCdpTarget&)>& match, ZebCdpTarget* found,
                                 int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        for (const ZebCdpTarget& target : pages()) {
            if (match(target)) {
                if (found)
                    *found = target;
                return true;
            }
        }
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return false;
}

bool ZebCdpEndpoint::waitForPageUrl(const QString& urlPart, ZebCdpTarget* found, int timeoutMs) const {
    return waitForPage([&](const ZebCdpTarget& t) { return t.url.contains(urlPart); }, found, timeoutMs);
}

bool ZebCdpPage::open(const ZebCdpTarget& target, int timeoutMs) {
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains(QLatin1String("id")))
            m_answers.append(message);
    });
    m_socket.open(QUrl(target.webSocketUrl));
    QEventLoop loop;
    connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!isOpen())
        loop.exec();
    return isOpen();
}

QJsonObject ZebCdpPage::call(const QString& method, const QJsonObject& params, int timeoutMs) {
    if (!isOpen())
        return {{QStringLiteral("error"), QStringLiteral("not connected")}};
    const int id = m_nextId++;
    const QJsonObject request{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (int i = 0; i < m_answers.size(); ++i) {
            if (m_answers.at(i).value(QLatin1String("id")).toInt() == id) {
                const QJsonObject answer = m_answers.takeAt(i);
                if (answer.contains(QLatin1String("error")))
                    return {{QStringLiteral("error"), answer.value(QLatin1String("error"))}};
                return answer.value(QLatin1String("result")).toObject();
            }
        }
        if (deadline.hasExpired() || !isOpen())
            return {{QStringLiteral("error"), QStringLiteral("no answer to %1").arg(method)}};
        QEventLoop loop;
        connect(&m_socket, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
        connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QJsonValue ZebCdpPage::evaluate(const QString& expression, QString* error, int timeoutMs) {
    const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
                                    {{QStringLiteral("expression"), expression},
                                     {QStringLiteral("awaitPromise"), true},
                                     {QStringLiteral("returnByValue"), true}},
                                    timeoutMs);
    QString problem;
    if (result.contains(QLatin1String("error")))
        problem = QString::fromUtf8(QJsonDocument(QJsonObject{{"error", result.value("error")}}).toJson());
    else if (result.contains(QLatin1String("exceptionDetails")))
        problem = QString::fromUtf8(
            QJsonDocument(result.value(QLatin1String("exceptionDetails")).toObject()).toJson());
    if (error)
        *error = problem;
    if (!problem.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return result.value(QLatin1String("result")).toObject().value(QLatin1String("value"));
}

bool ZebCdpPage::waitFor(const QString& expression, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (evaluate(expression, nullptr, 5000).toBool())
            return true;
        QTest::qWait(100);
    } while (!deadline.hasExpired() && isOpen());
    return false;
}

QList<QJsonObject> ZebCdpPage::cookies(const QString& url) {
    const QJsonObject result =
        call(QStringLiteral("Network.getCookies"), {{QStringLiteral("urls"), QJsonArray{url}}});
    QList<QJsonObject> list;
    for (const QJsonValue& cookie : result.value(QLatin1String("cookies")).toArray())
        list.append(cookie.toObject());
    return list;
}
