#include "dktestserver.h"

#include <QTcpSocket>

DkTestServer::DkTestServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DkTestServer::onConnection);
}

bool DkTestServer::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString DkTestServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void DkTestServer::serve(const QByteArray& path, const QByteArray& body, const QByteArray& contentType, int status)
{
    m_routes.insert(path, Route{status, contentType, body, false});
}

void DkTestServer::hang(const QByteArray& path)
{
    m_routes.insert(path, Route{0, QByteArray(), QByteArray(), true});
}

QList<DkTestServer::Request> DkTestServer::requestsFor(const QByteArray& path) const
{
    QList<Request> found;
    for (const Request& r : m_requests) {
        if (r.path == path)
            found << r;
    }
    return found;
}

void DkTestServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            m_requests << request;
            emit requestReceived(request.path);
            answer(socket, request);
        });
    }
}

void DkTestServer::answer(QTcpSocket* socket, const Request& request)
{
    QByteArray path = request.path;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    const auto it = m_routes.constFind(path);
    if (it != m_routes.constEnd() && it->hang)
        return;
    const Route route = it != m_routes.constEnd() ? *it : Route{404, "text/plain", "not found", false};
    QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
    response += "Content-Type: " + route.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + route.body;
    socket->write(response);
    socket->disconnectFromHost();
}
