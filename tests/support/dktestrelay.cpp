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

bool DkTestRelay::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

void DkTestRelay::setBudget(qint64 bytes) {
    m_budget = bytes;
    for (QTcpSocket* upstream : findChildren<QTcpSocket*>(QStringLiteral("upstream"))) {
        if (auto* client = upstream->property("client").value<QTcpSocket*>())
            pump(upstream, client);
    }
}

void DkTestRelay::setRequestBudget(qint64 bytes) {
    m_requestBudget = bytes;
    for (QTcpSocket* upstream : findChildren<QTcpSocket*>(QStringLiteral("upstream"))) {
        if (auto* client = upstream->property("client").value<QTcpSocket*>())
            pushRequest(client, upstream);
    }
}

void DkTestRelay::resetCounts() {
    m_requests = 0;
    m_answerBytes = 0;
    m_heads.clear();
}

void DkTestRelay::noteHeads(const QByteArray& bytes) {
    static const QRegularExpression requestLine(QStringLiteral("(^|\\r\\n)(GET|HEAD|POST|PUT|DELETE) /"));
    const QString text = QString::fromLatin1(bytes);
    auto it = requestLine.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int from = match.capturedStart(2);
        const int end = text.indexOf(QStringLiteral("\r\n\r\n"), from);
        m_heads.append(bytes.mid(from, end < 0 ? -1 : end - from));
        ++m_requests;
    }
}

void DkTestRelay::pushRequest(QTcpSocket* client, QTcpSocket* upstream) {
    if (upstream->state() != QAbstractSocket::ConnectedState)
        return;
    while (client->bytesAvailable() > 0) {
        qint64 allowed = 64 * 1024;
        if (m_requestBudget >= 0)
            allowed = qMin(allowed, m_requestBudget);
        if (allowed == 0) {
            emit requestHeld();
            return;
        }
        const QByteArray bytes = client->read(allowed);
        if (bytes.isEmpty())
            return;
        if (m_requestBudget >= 0)
            m_requestBudget -= bytes.size();
        noteHeads(bytes);
        upstream->write(bytes);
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
        client->setReadBufferSize(64 * 1024); // back-pressure towards the client
        auto* upstream = new QTcpSocket(this);
        upstream->setObjectName(QStringLiteral("upstream"));
        upstream->setReadBufferSize(64 * 1024); // back-pressure towards the service
        upstream->setProperty("client", QVariant::fromValue(client));
        connect(client, &QTcpSocket::readyRead, upstream,
                [this, client, upstream] { pushRequest(client, upstream); });
        connect(upstream, &QTcpSocket::connected, client,
                [this, client, upstream] { pushRequest(client, upstream); });
        connect(upstream, &QTcpSocket::bytesWritten, client,
                [this, client, upstream] { pushRequest(client, upstream); });
        connect(upstream, &QTcpSocket::readyRead, this, [this, upstream, client] { pump(upstream, client); });
        connect(client, &QTcpSocket::bytesWritten, this,
                [this, upstream, client] { pump(upstream, client); });
        connect(upstream, &QTcpSocket::disconnected, client, [this, upstream, client] {
            pump(upstream, client);
            if (upstream->bytesAvailable() == 0)
                client->disconnectFromHost();
        });
        // A service that is not there: the client sees its connection closed.
        connect(upstream, &QTcpSocket::errorOccurred, client, [upstream, client] {
            if (upstream->state() != QAbstractSocket::ConnectedState && upstream->bytesAvailable() == 0)
                client->abort();
        });
        connect(client, &QTcpSocket::disconnected, upstream, [upstream, client] {
            upstream->abort();
            upstream->deleteLater();
            client->deleteLater();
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
        m_answerBytes += chunk.size();
        client->write(chunk);
    }
    if (upstream->state() != QAbstractSocket::ConnectedState && upstream->bytesAvailable() == 0)
        client->disconnectFromHost();
}
