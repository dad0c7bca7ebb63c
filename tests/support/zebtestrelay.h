#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

class ZebTestRelayWorker;

/**
 * A loopback TCP relay in front of the service, on a thread of its own so that it keeps
 * passing bytes while the test's thread blocks. It passes requests and answers on unchanged
 * and can hold them back, so that a test can act in the middle of a transfer:
 *  - byte budgets: answers (or requests) pass until the budget is used up, then wait (the
 *    peer is throttled by TCP back-pressure);
 *  - rates: each connection moves at most so many bytes a second in each direction;
 *  - a marker: connections whose request bytes contain it stop passing them on until it is
 *    cleared.
 * Every connection is made afresh to the service's port, so a service that is gone shows
 * as a closed connection, as it would without the relay. All members are called from the
 * thread that made the relay, which also receives its signals.
 */
class ZebTestRelay final : public QObject {
    Q_OBJECT

public:
    explicit ZebTestRelay(quint16 targetPort, QObject* parent = nullptr);
    ~ZebTestRelay() override;

    /** Listens on 127.0.0.1 and port, or on a free one when port is 0; false when it cannot. */
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    /** "http://127.0.0.1:<port>". */
    QString origin() const;

    /** Answer bytes still allowed through on all connections; negative: no limit. */
    void setBudget(qint64 bytes);
    /** Request bytes (heads and bodies) still allowed through on all connections; negative: no limit. */
    void setRequestBudget(qint64 bytes);
    /** Bytes per second and connection towards the client and towards the service; 0: no limit. */
    void setRates(qint64 toClient, qint64 toService);
    /** Connections whose request bytes contain marker stop passing them on until it is cleared (empty). */
    void holdRequestsWith(const QByteArray& marker);

    /** Requests seen so far (request lines starting a client's bytes: "GET ", "PUT ", ...). */
    int requests() const;
    /** The heads of the requests seen so far (request line and headers). */
    QList<QByteArray> requestHeads() const;
    /** Answer bytes passed on so far. */
    qint64 answerBytes() const;
    /** Connections held back by the marker so far. */
    int heldCount() const;
    /** Clears requests(), requestHeads() and answerBytes(). */
    void resetCounts();
    /** Closes every connection, as a network failure would. */
    void breakConnections();

signals:
    void held();        // the budget ran out while answer bytes were waiting
    void requestHeld(); // the request budget ran out while request bytes were waiting

private:
    QThread m_thread;
    ZebTestRelayWorker* m_worker = nullptr;
    quint16 m_port = 0;
};
