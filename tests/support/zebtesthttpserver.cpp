#include "zebtesthttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

ZebTestHttpServer::ZebTestHttpServer(QObject* parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &ZebTestHttpServer::onNewConnection);
}

ZebTestHttpServer::~ZebTestHttpServer() {
    // Sockets die with the listening server; their signals must not reach this half-destroyed object.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        disconnect(socket, nullptr, this, nullptr);
}

bool ZebTestHttpServer::start(const QHostAddress& address) {
    return m_server.listen(address, 0);
}

quint16 ZebTestHttpServer::port() const {
    return m_server.serverPort();
}

QString ZebTestHttpServer::url(const QString& path) const {
    return urlOnHost(m_server.serverAddress().toString(), path);
}

QString ZebTestHttpServer::urlOnHost(const QString& host, const QString& path) const {
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path);
}

ZebTestHttpServer::Response ZebTestHttpServer::reply(const QByteArray& body, const QByteArray& contentType,
                                                     int status) {
    Response r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    return r;
}

ZebTestHttpServer::Response ZebTestHttpServer::held() {
    Response r;
    r.hold = true;
    return r;
}

void ZebTestHttpServer::route(const QByteArray& path, const Response& response) {
    m_routes.insert(path, response);
}

void ZebTestHttpServer::routeHtml(const QByteArray& path, const QByteArray& html) {
    Response response;
    response.body = html;
    route(path, response);
}

QList<ZebTestHttpServer::Request> ZebTestHttpServer::requestsFor(const QByteArray& path) const {
    QList<Request> result;
    for (const Request& r : m_requests) {
        if (r.path.split('?').first() == path)
            result.append(r);
    }
    return result;
}

quint16 ZebTestHttpServer::closedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void ZebTestHttpServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ZebTestHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);
        emit requestReceived(request);
        answer(socket, request);
    }
}

void ZebTestHttpServer::answer(QTcpSocket* socket, const Request& request) {
    const QByteArray path = request.path.split('?').first();
    Response response;
    if (m_routes.contains(path)) {
        response = m_routes.value(path);
    } else {
        response.status = 404;
        response.body = "<html><head><title>missing</title></head><body>not found</body></html>";
    }
    if (response.hold)
        return;
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    for (const auto& h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += response.body;
    socket->write(out);
}
