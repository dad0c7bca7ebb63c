#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

#include <functional>

/**
 * A small HTTP/1.1 server on 127.0.0.1 and a free port for the DkCef tests. Each path
 * answers with a fixed status and body, or never answers (hang); every request is kept
 * with its headers (names in lower case).
 */
class DkTestServer final : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;
    };

    explicit DkTestServer(QObject* parent = nullptr);

    bool start();
    quint16 port() const { return m_server.serverPort(); }
    /** "http://127.0.0.1:<port>". */
    QString origin() const;
    QString url(const QString& path) const { return origin() + path; }

    void serve(const QByteArray& path, const QByteArray& body, const QByteArray& contentType = "text/html; charset=utf-8",
               int status = 200);
    void hang(const QByteArray& path);

    const QList<Request>& requests() const { return m_requests; }
    /** The requests for path, oldest first. */
    QList<Request> requestsFor(const QByteArray& path) const;

signals:
    void requestReceived(const QByteArray& path);

private:
    struct Route {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        bool hang = false;
    };
    void onConnection();
    void answer(QTcpSocket* socket, const Request& request);

    QTcpServer m_server;
    QMap<QByteArray, Route> m_routes;
    QList<Request> m_requests;
};
