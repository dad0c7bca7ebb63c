#pragma once

#include <QList>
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

    /** On port, or on a free one when port is 0. */
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }

    /** Answer bytes still allowed through on all connections; negative: no limit. */
    void setBudget(qint64 bytes);
    /** Request bytes (heads and bodies) still allowed through on all connections; negative: no limit. */
    void setRequestBudget(qint64 bytes);
    /** Requests seen so far (request lines starting a client's bytes: "GET ", "PUT ", ...). */
    int requests() const { return m_requests; }
    /** The heads of the requests seen so far (request line and headers). */
    const QList<QByteArray>& requestHeads() const { return m_heads; }
    /** Answer bytes passed on so far. */
    qint64 answerBytes() const { return m_answerBytes; }
    void resetCounts();
    /** Closes every connection, as a network failure would. */
    void breakConnections();

signals:
    void held();        // the budget ran out while answer bytes were waiting
    void requestHeld(); // the request budget ran out while request bytes were waiting

private:
    void accept();
    void pump(QTcpSocket* upstream, QTcpSocket* client);
    void pushRequest(QTcpSocket* client, QTcpSocket* upstream);
    void noteHeads(const QByteArray& bytes);

    QTcpServer m_server;
    quint16 m_targetPort = 0;
    qint64 m_budget = -1;
    qint64 m_requestBudget = -1;
    qint64 m_answerBytes = 0;
    int m_requests = 0;
    QList<QByteArray> m_heads;
};
