/*
 * Passes bytes between loopback clients and the service's port, with an optional limit on the
 * rate. ZebE2eRelay is the test's handle, while ZebE2eRelayWorker owns the sockets on a second
 * thread and moves the bytes in tick(), on a timer instead of on socket signals. The two share the
 * atomic rates and held counter, and the marker under a mutex. listen() and stop() run on the
 * worker's thread while the caller waits, because sockets and timers must be used on the thread
 * they live on.
 */
#include "zebe2erelay.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The period of tick(); quota() turns a rate per second into the share of one such period.
constexpr int kTickMs = 10;
constexpr qint64 kBuffer = 1024 * 1024; // per socket and direction: back-pressure beyond it

} // namespace

/** Lives on the relay's thread: the sockets, and one timer that moves the bytes. */
class ZebE2eRelayWorker final : public QObject {
    Q_OBJECT

public:
    explicit ZebE2eRelayWorker(ZebE2eRelay* relay)
        : m_relay(relay) {}

    // Returns the port the system chose, or 0 on failure. The timer is started here because a
    // QTimer can only be started from its own thread.
    Q_INVOKABLE quint16 listen() {
        connect(&m_server, &QTcpServer::newConnection, this, &ZebE2eRelayWorker::accept);
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(&m_timer, &QTimer::timeout, this, &ZebE2eRelayWorker::tick);
        m_timer.start(kTickMs);
        return m_server.serverPort();
    }

    // Runs while the relay's destructor waits. Bytes not passed on yet are dropped with their
    // sockets.
    Q_INVOKABLE void stop() {
        m_timer.stop();
        m_server.close();
        for (Pair& pair : m_pairs) {
            delete pair.client;
            delete pair.upstream;
        }
        m_pairs.clear();
    }

    // Called on the test's thread, hence the lock; it takes effect with the next tick.
    void setMarker(const QByteArray& marker) {
        QMutexLocker locker(&m_markerLock);
        m_marker = marker;
    }

private:
    // One client connection with its own connection to the service. upstream has no parent, so
    // end() or stop() has to delete it.
    struct Pair {
        QTcpSocket* client = nullptr;
        QTcpSocket* upstream = nullptr;
        QByteArray toService; // read from the client, not passed on yet
        // While set, the client is still read and answers still flow back, but nothing goes to the
        // service.
        bool held = false;
    };

    void accept() {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            auto* upstream = new QTcpSocket;
            // With a full read buffer Qt stops reading the socket, so TCP slows the sender down
            // and memory does not grow.
            client->setReadBufferSize(kBuffer);
            upstream->setReadBufferSize(kBuffer);
            // Returns before the connection stands; a refusal shows as UnconnectedState in a later
            // move().
            upstream->connectToHost(QHostAddress::LocalHost, m_relay->m_servicePort);
            m_pairs.append(Pair{client, upstream, {}, false});
        }
    }

    // Bytes for one tick: 50000 per second gives 50000 * 10 / 1000 = 500. A rate of 50 would round
    // to 0 and stall, so at least 1 byte goes.
    static qint64 quota(qint64 perSecond) {
        return perSecond > 0 ? qMax<qint64>(1, perSecond * kTickMs / 1000) : kBuffer;
    }

    void tick() {
        QByteArray marker;
        {
            QMutexLocker locker(&m_markerLock);
            marker = m_marker;
        }
        // Backwards, so that removeAt(i) does not shift pairs still to be visited.
        for (int i = m_pairs.size() - 1; i >= 0; --i) {
            Pair& pair = m_pairs[i];
            if (!move(pair, marker)) {
                end(pair);
                m_pairs.removeAt(i);
            }
        }
    }

    // What the service sent before it closed still reaches the client, then the client's side closes too.
    static void end(Pair& pair) {
        if (pair.client->state() == QAbstractSocket::ConnectedState) {
            pair.client->write(pair.upstream->readAll());
            connect(pair.client, &QTcpSocket::disconnected, pair.client, &QObject::deleteLater);
            pair.client->disconnectFromHost();
            // With nothing left to send, the socket can be closed already; asking twice for the
            // deletion does no harm.
            if (pair.client->state() == QAbstractSocket::UnconnectedState)
                pair.client->deleteLater();
        } else {
            pair.client->deleteLater();
        }
        pair.upstream->abort();
        pair.upstream->deleteLater();
    }

    // False once the pair is over: either side closed, or the service refused the connection.
    bool move(Pair& pair, const QByteArray& marker) {
        if (pair.toService.size() < kBuffer)
            pair.toService += pair.client->read(kBuffer - pair.toService.size());
        // Looked for before the write below, so a marker that has arrived whole is caught before
        // this tick passes bytes on. The held flag keeps a connection from being counted again at
        // each tick.
        if (!marker.isEmpty() && !pair.held && pair.toService.contains(marker)) {
            pair.held = true;
            ++m_relay->m_held;
        }
        // Only an empty marker releases; changing it to another text leaves held connections held.
        if (marker.isEmpty())
            pair.held = false;
        const QAbstractSocket::SocketState upstreamState = pair.upstream->state();
        if (upstreamState == QAbstractSocket::UnconnectedState ||
            upstreamState == QAbstractSocket::ClosingState)
            return false;
        if (upstreamState == QAbstractSocket::ConnectedState) {
            if (!pair.held && !pair.toService.isEmpty() && pair.upstream->bytesToWrite() < kBuffer) {
                const qint64 n = qMin<qint64>(pair.toService.size(), quota(m_relay->m_toService.load()));
                pair.upstream->write(pair.toService.constData(), n);
                pair.toService.remove(0, int(n));
            }
            if (pair.upstream->bytesAvailable() > 0 && pair.client->bytesToWrite() < kBuffer)
                pair.client->write(pair.upstream->read(quota(m_relay->m_toClient.load())));
        }
        // A client that has closed keeps its pair while its socket still has unread bytes.
        return pair.client->state() == QAbstractSocket::ConnectedState || pair.client->bytesAvailable() > 0;
    }

    ZebE2eRelay* m_relay = nullptr;
    // Children, so that they move to the relay's thread with the worker.
    QTcpServer m_server{this};
    QTimer m_timer{this};
    QList<Pair> m_pairs;
    QMutex m_markerLock;
    QByteArray m_marker;
};

ZebE2eRelay::ZebE2eRelay(quint16 servicePort)
    : m_servicePort(servicePort) {}

ZebE2eRelay::~ZebE2eRelay() {
    // The order matters: the sockets go on their own thread, then the thread ends, and only then
    // is the worker deleted, when no event can reach it. Without start() there is nothing to undo.
    if (m_worker) {
        QMetaObject::invokeMethod(m_worker, &ZebE2eRelayWorker::stop, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_worker;
    }
}

bool ZebE2eRelay::start() {
    m_worker = new ZebE2eRelayWorker(this);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // Waits in the queue until the new thread's event loop runs, and blocks until listen() is
    // done, so m_port is set when start() returns.
    QMetaObject::invokeMethod(m_worker, &ZebE2eRelayWorker::listen, Qt::BlockingQueuedConnection, &m_port);
    return m_port != 0;
}

QString ZebE2eRelay::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// tick() reads the rates afresh, so a change also applies to transfers already running.
void ZebE2eRelay::setRates(qint64 toClient, qint64 toService) {
    m_toClient = toClient;
    m_toService = toService;
}

// Before start() there is no worker to take the marker, and the call does nothing.
void ZebE2eRelay::holdRequestsWith(const QByteArray& marker) {
    if (m_worker)
        m_worker->setMarker(marker);
}

#include "zebe2erelay.moc"
