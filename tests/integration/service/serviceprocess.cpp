#include "serviceprocess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace {

ServiceReply readReply(QNetworkReply* reply) {
    ServiceReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto& h : reply->rawHeaderPairs())
        out.headers.append(h);
    const QJsonDocument doc = QJsonDocument::fromJson(out.body);
    if (doc.isObject() && doc.object().contains("errCode")) {
        out.isEnvelope = true;
        out.errCode = doc.object().value("errCode").toString();
        out.data = doc.object().value("data").toObject();
    }
    return out;
}

} // namespace

ServiceProcess::~ServiceProcess() {
    stop();
}

QString ServiceProcess::executable() {
    return QStringLiteral(ZEB_SERVICE_EXE);
}

bool ServiceProcess::start(const QStringList& extraArgs) {
    if (!m_data.isValid())
        return false;
    m_output.clear();
    m_port = 0;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(executable(), QStringList{"--listen", "127.0.0.1:0", "--data", dataDir()} + extraArgs);
    if (!m_process.waitForStarted(30000))
        return false;
    static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\\n"));
    while (m_process.state() == QProcess::Running) {
        const auto match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return m_port > 0;
        }
        if (m_output.contains('\n'))
            return false; // the first line is not the announcement
        if (!m_process.waitForReadyRead(30000))
            return false;
        m_output += m_process.readAllStandardOutput();
    }
    return false;
}

int ServiceProcess::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (m_process.waitForFinished(20000) && m_process.exitStatus() == QProcess::NormalExit) {
            m_exitCode = m_process.exitCode();
        } else {
            m_process.kill();
            m_process.waitForFinished(10000);
            m_exitCode = -1;
        }
    }
    return m_exitCode;
}

void ServiceProcess::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(20000);
    m_exitCode = -1;
}

QString ServiceProcess::log() {
    m_output += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_output);
}

ServiceReply ServiceProcess::call(const QByteArray& verb, const QString& path, const QByteArray& body,
                                  const QList<QPair<QByteArray, QByteArray>>& headers) {
    QNetworkRequest request(QUrl(origin() + path));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Cookies are sent only when a test sets them itself.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& h : headers)
        request.setRawHeader(h.first, h.second);
    if (!body.isNull() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // HEAD must go as the client's own HEAD operation; as a custom verb it would wait for a body.
    QNetworkReply* reply =
        verb == "HEAD" ? m_network.head(request) : m_network.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    // Read as it arrives: leaving a large body in the reply's buffer until the end is very slow.
    QByteArray received;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] { received += reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    received += reply->readAll();
    ServiceReply out = readReply(reply);
    out.body = received;
    const QJsonDocument doc = QJsonDocument::fromJson(out.body);
    if (doc.isObject() && doc.object().contains("errCode")) {
        out.isEnvelope = true;
        out.errCode = doc.object().value("errCode").toString();
        out.data = doc.object().value("data").toObject();
    }
    reply->deleteLater();
    return out;
}

QList<ServiceReply> ServiceProcess::postAtOnce(const QString& path, const QList<QJsonObject>& bodies) {
    QList<QByteArray> raw;
    for (const QJsonObject& body : bodies)
        raw.append(QJsonDocument(body).toJson(QJsonDocument::Compact));
    return sendAtOnce("POST", path, raw, {{"Content-Type", "application/json"}});
}

QList<ServiceReply> ServiceProcess::sendAtOnce(const QByteArray& verb, const QString& path,
                                               const QList<QByteArray>& bodies,
                                               const QList<QPair<QByteArray, QByteArray>>& headers) {
    QList<QNetworkReply*> replies;
    QEventLoop loop;
    int open = int(bodies.size());
    for (const QByteArray& body : bodies) {
        QNetworkRequest request(QUrl(origin() + path));
        for (const auto& h : headers)
            request.setRawHeader(h.first, h.second);
        QNetworkReply* reply = m_network.sendCustomRequest(request, verb, body);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--open == 0)
                loop.quit();
        });
        replies.append(reply);
    }
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (open > 0)
        loop.exec();
    QList<ServiceReply> out;
    for (QNetworkReply* reply : replies) {
        out.append(readReply(reply));
        reply->deleteLater();
    }
    return out;
}

ServiceReply ServiceProcess::post(const QString& path, const QJsonObject& body, const QString& session) {
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!session.isEmpty())
        headers.append({"X-Zeb-Session", session.toLatin1()});
    return call("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

ServiceReply ServiceProcess::get(const QString& path, const QString& session,
                                 const QList<QPair<QByteArray, QByteArray>>& headers) {
    QList<QPair<QByteArray, QByteArray>> all = headers;
    if (!session.isEmpty())
        all.append({"X-Zeb-Session", session.toLatin1()});
    return call("GET", path, QByteArray(), all);
}

QByteArray ServiceProcess::rawRequest(const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    if (!socket.waitForConnected(10000))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    while (socket.waitForReadyRead(10000))
        answer += socket.readAll();
    return answer;
}

QString ServiceProcess::ssidFor(int type, const QString& identity) {
    return post("/api/v1/web/identity-login", {{"type", type}, {"identity", identity}})
        .data.value("ssid")
        .toString();
}

QString ServiceProcess::signInWithIdentity(int type, const QString& identity) {
    const QString ssid = ssidFor(type, identity);
    return post("/api/v1/session/ssid", {{"ssid", ssid}}).data.value("sessionId").toString();
}
