#include "dktestrelay.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

DkTestRelay::DkTestRelay(quint16 targetPort, QObject* parent)
    : QObject(parent)
    , m_targetPort(targetPort) {
    connect(&m_server, &QTcpServer::newConnection, this, &DkTestRelay::accept);
}

bool DkTestRelay::listen() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void DkTestRelay::setBudget(qint64 bytes) {
    m_budget = bytes;
    for (QTcpSocket* upstream : findChildren<QTcpSocket*>(QStringLiteral("upstream"))) {
        if (auto* client = upstream->property("client").value<QTcpSocket*>())
            pump(upstream, client);
    }
}

void DkTestRelay::breakConnections() {
    const auto sockets = findChildren<QTcpSocket*>();
    for (QTcpSocket* socket : sockets)
        socket->abort();
}

void DkTestRelay::accept() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        client->setParent(this);
        auto* upstream = new QTcpSocket(this);
        upstream->setObjectName(QStringLiteral("upstream"));
        upstream->setReadBufferSize(64 * 1024); // back-pressure towards the service
        upstream->setProperty("client", QVariant::fromValue(client));
        QByteArray* early = new QByteArray;
        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream, early] {
            const QByteArray bytes = client->readAll();
            static const QRegularExpression requestLine(
                QStringLiteral("(^|\\r\\n)(GET|HEAD|POST|PUT|DELETE) /"));
            m_requests += int(QString::fromLatin1(bytes).count(requestLine));
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(bytes);
            else
                early->append(bytes);
        });
        connect(upstream, &QTcpSocket::connected, client, [upstream, early] {
            upstream->write(*early);
            early->clear();
        });
        connect(upstream, &QTcpSocket::readyRead, this, [this, upstream, client] { pump(upstream, client); });
        connect(client, &QTcpSocket::bytesWritten, this,
                [this, upstream, client] { pump(upstream, client); });
        connect(upstream, &QTcpSocket::disconnected, client, [this, upstream, client] {
            pump(upstream, client);
            if (upstream->bytesAvailable() == 0)
                client->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, upstream, [upstream, client, early] {
            upstream->abort();
            upstream->deleteLater();
            client->deleteLater();
            delete early;
        });
        upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}

void DkTestRelay::pump(QTcpSocket* upstream, QTcpSocket* client) {
    while (upstream->bytesAvailable() > 0 && client->bytesToWrite() < 256 * 1024) {
        qint64 allowed = 64 * 1024;
        if (m_budget >= 0)
            allowed = qMin(allowed, m_budget);
        if (allowed == 0) {
            emit held();
            return;
        }
        const QByteArray chunk = upstream->read(allowed);
        if (chunk.isEmpty())
            return;
        if (m_budget >= 0)
            m_budget -= chunk.size();
        client->write(chunk);
    }
    if (upstream->state() != QAbstractSocket::ConnectedState && upstream->bytesAvailable() == 0)
        client->disconnectFromHost();
}
