#pragma once

#include <QObject>
#include <QTcpServer>

class QTcpSocket;

/**
 * A loopback TCP relay in front of the service. It passes requests on unchanged and
 * passes answers on until a byte budget is used up, then holds them back (the service
 * is throttled by TCP back-pressure), so that a test can act in the middle of a
 * transfer. Runs on the thread that created it; its sockets need that thread's event loop.
 */
class DkTestRelay final : public QObject {
    Q_OBJECT
public:
    explicit DkTestRelay(quint16 targetPort, QObject* parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }

    /** Answer bytes still allowed through on all connections; negative: no limit. */
    void setBudget(qint64 bytes);
    /** Requests seen so far (request lines starting a client's bytes: "GET ", "PUT ", ...). */
    int requests() const { return m_requests; }
    /** Closes every connection, as a network failure would. */
    void breakConnections();

signals:
    void held(); // the budget ran out while answer bytes were waiting

private:
    void accept();
    void pump(QTcpSocket* upstream, QTcpSocket* client);

    QTcpServer m_server;
    quint16 m_targetPort = 0;
    qint64 m_budget = -1;
    int m_requests = 0;
};
