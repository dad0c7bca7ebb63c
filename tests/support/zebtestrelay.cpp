#include "zebtestrelay.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <type_traits>
#include <utility>

namespace {

constexpr qint64 kChunk = 64 * 1024;       // read buffers and pieces: back-pressure beyond them
constexpr qint64 kWriteLimit = 256 * 1024; // bytes waiting in a socket before the relay stops feeding it
constexpr int kTickMs = 10;                // how often the rates' allowances start afresh

// Runs f on the worker's thread and waits for it: the worker's state is touched there only.
template <typename F> auto onWorker(QObject* worker, F&& f) {
    using Result = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(worker, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(worker, std::forward<F>(f), Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

// A client's connection and the one made for it to the service; owns both sockets.
class Link final : public QObject {
public:
    explicit Link(QObject* parent)
        : QObject(parent) {}

    QTcpSocket* client = nullptr;
    QTcpSocket* upstream = nullptr;
    QByteArray toService; // read from the client, not passed on yet
    bool held = false;    // by the marker
    qint64 toClientAllowance = 0;
    qint64 toServiceAllowance = 0;
};

} // namespace

/** Lives on the relay's thread: the server, the connections and what limits them. */
class ZebTestRelayWorker final : public QObject {
    Q_OBJECT

public:
    explicit ZebTestRelayWorker(quint16 targetPort)
        : m_targetPort(targetPort) {
        connect(&m_server, &QTcpServer::newConnection, this, &ZebTestRelayWorker::accept);
        connect(&m_tick, &QTimer::timeout, this, &ZebTestRelayWorker::tick);
    }

    quint16 listen(quint16 port) {
        return m_server.listen(QHostAddress::LocalHost, port) ? m_server.serverPort() : 0;
    }

    void stop() {
        m_tick.stop();
        m_server.close();
        qDeleteAll(std::exchange(m_links, {}));
    }

    void setBudget(qint64 bytes) {
        m_budget = bytes;
        for (Link* link : links())
            pump(link);
    }

    void setRequestBudget(qint64 bytes) {
        m_requestBudget = bytes;
        for (Link* link : links())
            pushRequest(link);
    }

    void setRates(qint64 toClient, qint64 toService) {
        m_toClientRate = toClient;
        m_toServiceRate = toService;
        if (toClient > 0 || toService > 0)
            m_tick.start(kTickMs);
        else
            m_tick.stop();
        tick();
    }

    void setMarker(const QByteArray& marker) {
        m_marker = marker;
        if (!marker.isEmpty())
            return;
        for (Link* link : links()) {
            link->held = false;
            pushRequest(link);
        }
    }

    void resetCounts() {
        m_requests = 0;
        m_answerBytes = 0;
        m_heads.clear();
    }

    void breakConnections() {
        for (Link* link : links()) {
            link->client->abort();
            link->upstream->abort();
        }
    }

    int requests() const { return m_requests; }
    QList<QByteArray> heads() const { return m_heads; }
    qint64 answerBytes() const { return m_answerBytes; }
    int heldCount() const { return m_heldCount; }

signals:
    void held();
    void requestHeld();

private:
    // A copy: a link that closes while the caller goes through them leaves m_links.
    QList<Link*> links() const { return m_links; }

    void accept() {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            auto* link = new Link(this);
            link->client = client;
            client->setParent(link);
            client->setReadBufferSize(kChunk);
            link->upstream = new QTcpSocket(link);
            link->upstream->setReadBufferSize(kChunk);
            m_links.append(link);
            wire(link);
            link->upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
        }
    }

    void wire(Link* link) {
        QTcpSocket* client = link->client;
        QTcpSocket* upstream = link->upstream;
        const auto push = [this, link] { pushRequest(link); };
        const auto pull = [this, link] { pump(link); };
        connect(client, &QTcpSocket::readyRead, link, push);
        connect(upstream, &QTcpSocket::connected, link, push);
        connect(upstream, &QTcpSocket::bytesWritten, link, push);
        connect(upstream, &QTcpSocket::readyRead, link, pull);
        connect(client, &QTcpSocket::bytesWritten, link, pull);
        // What the service sent before it closed still reaches the client, then the client's side closes too.
        connect(upstream, &QTcpSocket::disconnected, link, pull);
        // A service that is not there: the client sees its connection closed.
        connect(upstream, &QTcpSocket::errorOccurred, link, [upstream, client] {
            if (upstream->state() != QAbstractSocket::ConnectedState && upstream->bytesAvailable() == 0)
                client->abort();
        });
        connect(client, &QTcpSocket::disconnected, link, [this, link] {
            m_links.removeOne(link);
            link->upstream->abort();
            link->deleteLater();
        });
    }

    void tick() {
        for (Link* link : links()) {
            link->toClientAllowance = allowancePerTick(m_toClientRate);
            link->toServiceAllowance = allowancePerTick(m_toServiceRate);
            pushRequest(link);
            pump(link);
        }
    }

    static qint64 allowancePerTick(qint64 perSecond) {
        return perSecond > 0 ? qMax<qint64>(1, perSecond * kTickMs / 1000) : 0;
    }

    void pushRequest(Link* link) {
        QTcpSocket* upstream = link->upstream;
        if (upstream->state() != QAbstractSocket::ConnectedState)
            return;
        while (upstream->bytesToWrite() < kWriteLimit) {
            if (link->toService.size() < kChunk)
                link->toService += link->client->read(kChunk - link->toService.size());
            if (!m_marker.isEmpty() && !link->held && link->toService.contains(m_marker)) {
                link->held = true;
                ++m_heldCount;
            }
            if (link->held || link->toService.isEmpty())
                return;
            qint64 allowed = link->toService.size();
            if (m_requestBudget >= 0)
                allowed = qMin(allowed, m_requestBudget);
            if (allowed == 0) {
                emit requestHeld();
                return;
            }
            if (m_toServiceRate > 0)
                allowed = qMin(allowed, link->toServiceAllowance);
            if (allowed == 0)
                return; // the next tick goes on
            const QByteArray bytes = link->toService.left(allowed);
            link->toService.remove(0, allowed);
            if (m_requestBudget >= 0)
                m_requestBudget -= allowed;
            link->toServiceAllowance -= allowed;
            noteHeads(bytes);
            upstream->write(bytes);
        }
    }

    void pump(Link* link) {
        QTcpSocket* upstream = link->upstream;
        QTcpSocket* client = link->client;
        while (upstream->bytesAvailable() > 0 && client->bytesToWrite() < kWriteLimit) {
            qint64 allowed = kChunk;
            if (m_budget >= 0)
                allowed = qMin(allowed, m_budget);
            if (allowed == 0) {
                emit held();
                return;
            }
            if (m_toClientRate > 0)
                allowed = qMin(allowed, link->toClientAllowance);
            if (allowed == 0)
                return; // the next tick goes on
            const QByteArray chunk = upstream->read(allowed);
            if (chunk.isEmpty())
                return;
            if (m_budget >= 0)
                m_budget -= chunk.size();
            link->toClientAllowance -= chunk.size();
            m_answerBytes += chunk.size();
            client->write(chunk);
        }
        const QAbstractSocket::SocketState state = upstream->state();
        const bool closed =
            state == QAbstractSocket::UnconnectedState || state == QAbstractSocket::ClosingState;
        if (closed && upstream->bytesAvailable() == 0)
            client->disconnectFromHost();
    }

    void noteHeads(const QByteArray& bytes) {
        static const QRegularExpression requestLine(QStringLiteral("(^|\\r\\n)(GET|HEAD|POST|PUT|DELETE) /"));
        const QString text = QString::fromLatin1(bytes);
        auto it = requestLine.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype from = match.capturedStart(2);
            const qsizetype end = text.indexOf(QStringLiteral("\r\n\r\n"), from);
            m_heads.append(bytes.mid(from, end < 0 ? -1 : end - from));
            ++m_requests;
        }
    }

    // Children, so that they move to the relay's thread with the worker.
    QTcpServer m_server{this};
    QTimer m_tick{this};
    QList<Link*> m_links;
    quint16 m_targetPort = 0;
    qint64 m_budget = -1;
    qint64 m_requestBudget = -1;
    qint64 m_toClientRate = 0;
    qint64 m_toServiceRate = 0;
    QByteArray m_marker;
    qint64 m_answerBytes = 0;
    int m_requests = 0;
    int m_heldCount = 0;
    QList<QByteArray> m_heads;
};

ZebTestRelay::ZebTestRelay(quint16 targetPort, QObject* parent)
    : QObject(parent)
    , m_worker(new ZebTestRelayWorker(targetPort)) {
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &ZebTestRelayWorker::held, this, &ZebTestRelay::held);
    connect(m_worker, &ZebTestRelayWorker::requestHeld, this, &ZebTestRelay::requestHeld);
    m_thread.setObjectName(QStringLiteral("test relay"));
    m_thread.start();
}

ZebTestRelay::~ZebTestRelay() {
    onWorker(m_worker, [this] { m_worker->stop(); });
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

bool ZebTestRelay::listen(quint16 port) {
    m_port = onWorker(m_worker, [this, port] { return m_worker->listen(port); });
    return m_port != 0;
}

QString ZebTestRelay::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void ZebTestRelay::setBudget(qint64 bytes) {
    onWorker(m_worker, [this, bytes] { m_worker->setBudget(bytes); });
}

void ZebTestRelay::setRequestBudget(qint64 bytes) {
    onWorker(m_worker, [this, bytes] { m_worker->setRequestBudget(bytes); });
}

void ZebTestRelay::setRates(qint64 toClient, qint64 toService) {
    onWorker(m_worker, [this, toClient, toService] { m_worker->setRates(toClient, toService); });
}

void ZebTestRelay::holdRequestsWith(const QByteArray& marker) {
    onWorker(m_worker, [this, marker] { m_worker->setMarker(marker); });
}

int ZebTestRelay::requests() const {
    return onWorker(m_worker, [this] { return m_worker->requests(); });
}

QList<QByteArray> ZebTestRelay::requestHeads() const {
    return onWorker(m_worker, [this] { return m_worker->heads(); });
}

qint64 ZebTestRelay::answerBytes() const {
    return onWorker(m_worker, [this] { return m_worker->answerBytes(); });
}

int ZebTestRelay::heldCount() const {
    return onWorker(m_worker, [this] { return m_worker->heldCount(); });
}

void ZebTestRelay::resetCounts() {
    onWorker(m_worker, [this] { m_worker->resetCounts(); });
}

void ZebTestRelay::breakConnections() {
    onWorker(m_worker, [this] { m_worker->breakConnections(); });
}

#include "zebtestrelay.moc"
