#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

class ZebE2eRelayWorker;

/**
 * A loopback TCP relay between the client and the service, on a thread of its own so
 * that it keeps passing bytes while the test blocks. It can slow each direction down to a
 * rate, so that a transfer is still running when the test acts, and hold back the
 * requests that contain a marker (a page's path) until the marker is cleared. Every
 * connection is made afresh to the service's port, so a service that is gone shows as a
 * refused connection, as it would without the relay.
 */
class ZebE2eRelay final {
public:
    explicit ZebE2eRelay(quint16 servicePort);
    ~ZebE2eRelay();
    ZebE2eRelay(const ZebE2eRelay&) = delete;
    ZebE2eRelay& operator=(const ZebE2eRelay&) = delete;

    /** Listens on a free loopback port; false when it cannot. */
    bool start();
    quint16 port() const { return m_port; }
    QString origin() const;

    /** Bytes per second towards the client and towards the service; 0: as fast as they go. */
    void setRates(qint64 toClient, qint64 toService);
    /** Connections whose request bytes contain marker stop passing them on until it is cleared (empty). */
    void holdRequestsWith(const QByteArray& marker);
    /** Connections held back so far. */
    int heldCount() const { return m_held.load(); }

private:
    friend class ZebE2eRelayWorker;

    quint16 m_servicePort = 0;
    quint16 m_port = 0;
    QThread m_thread;
    ZebE2eRelayWorker* m_worker = nullptr;
    std::atomic<qint64> m_toClient{0};
    std::atomic<qint64> m_toService{0};
    std::atomic<int> m_held{0};
};
