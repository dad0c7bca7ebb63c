#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

/**
 * A small HTTP/1.1 server for tests, on 127.0.0.1 and a free port. Each path answers
 * with what route() gave it (404 otherwise); every request is recorded. A route may
 * be held: the request is recorded and never answered until the socket closes.
 */
class ZebTestHttpServer final : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;                      // with the query
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Response {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool hold = false;
    };

    explicit ZebTestHttpServer(QObject* parent = nullptr);
    ~ZebTestHttpServer() override;

    /** False when no port could be bound; on 127.0.0.1 unless another loopback address is given. */
    bool start(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    quint16 port() const;
    /** "http://<address>:<port>" followed by `path`. */
    QString url(const QString& path = QString()) const;
    /** The same server under another host name for the loopback address ("localhost"). */
    QString urlOnHost(const QString& host, const QString& path = QString()) const;

    /** A finished answer with `body`. */
    static Response reply(const QByteArray& body, const QByteArray& contentType = "text/html; charset=utf-8",
                          int status = 200);
    /** A route that takes the request and never answers. */
    static Response held();

    void route(const QByteArray& path, const Response& response);
    void routeHtml(const QByteArray& path, const QByteArray& html);
    QList<Request> requests() const { return m_requests; }
    /** The recorded requests whose path (query left out) is `path`. */
    QList<Request> requestsFor(const QByteArray& path) const;

    /** A loopback port on which nothing listens at the moment of the call. */
    static quint16 closedPort();

signals:
    void requestReceived(const ZebTestHttpServer::Request& request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);

    QTcpServer m_server;
    QMap<QByteArray, Response> m_routes;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
