#pragma once

#include "dkhttprequest.h"
#include "dkhttpresponse.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

struct MHD_Daemon;
struct MHD_Connection;

/**
 * The service's HTTP/1.1 server on libmicrohttpd: a pool of event-loop threads, each serving
 * many connections, keep-alive and pipelining, Content-Length request bodies only, file
 * bodies sent from a descriptor at an offset. The library parses the protocol; this class
 * adds the service's own limits (head size, connection count, a deadline for a request head,
 * buffered body size) and turns requests into DkHttpRequest / DkHttpResponse.
 *
 * Handlers run on the pool's threads and must be thread-safe; they should not block for
 * long, since the other connections of that thread wait meanwhile.
 */
class DkHttpServer final {
public:
    using Handler = std::function<void(DkHttpRequest&, DkHttpResponse&)>;
    /**
     * Called once the head is read: a sink for a body that is handled as it arrives, or null.
     * Null with an answered response refuses the request without reading its body into memory.
     */
    using BodyOpener = std::function<std::unique_ptr<DkHttpBodySink>(DkHttpRequest&, DkHttpResponse&)>;
    /** One call per answered request: the body bytes sent (-1: the connection broke first) and the time. */
    using Logger = std::function<void(const DkHttpRequest&, const DkHttpResponse&, qint64 sent, qint64 ms)>;

    /** Limits that are settings of the service. */
    struct Limits {
        /** Open connections per peer address beyond which a connection is refused (0: no limit). */
        int connectionsPerPeer = 32;
        /**
         * Bytes a second that a request body must arrive at, over each window of
         * bodyWindowSeconds after its head; a slower one is cut (0: no minimum).
         */
        qint64 minBodyRate = 1024;
    };

    DkHttpServer(Handler handler, BodyOpener opener, Logger logger, Limits limits);
    ~DkHttpServer();
    DkHttpServer(const DkHttpServer&) = delete;
    DkHttpServer& operator=(const DkHttpServer&) = delete;

    /** Binds an IPv4 address; port 0 picks a free one. Returns the port, or -1 with error set. */
    int bind(const QString& address, int port, QString& error);
    /**
     * Serves TLS with this PEM certificate (chain) and key, from the next start() on; false with
     * error set when the HTTP library was built without TLS.
     */
    bool setTls(const QByteArray& certificatePem, const QByteArray& keyPem, QString& error);
    /** Starts serving on the bound socket with threads event-loop threads; false with error set. */
    bool start(int threads, QString& error);
    /** Stops serving and cuts open connections (their requests end as aborted). */
    void stop();

    /**
     * Connections beyond this many (not counting those of peers over their limit) are answered
     * 503 and closed.
     */
    static constexpr int maxConnections = 1024;
    /** Beyond this many the library closes a new connection at once. */
    static constexpr int hardConnectionLimit = maxConnections + 256;
    static constexpr int maxHeadBytes = 32 * 1024;
    static constexpr qint64 maxBufferedBody = 64 * 1024;
    static constexpr qint64 maxDrainBytes = 4 * 1024 * 1024;
    /** File bodies up to this size are read and sent with the head. */
    static constexpr qint64 smallFileBytes = 64 * 1024;
    /** A request head must be complete this long after the connection opened or its last answer. */
    static constexpr int headDeadlineSeconds = 15;
    /** A connection of a peer over its limit is answered once its head is there, or cut after this long. */
    static constexpr int overLimitGraceMs = 2000;
    /** The window over which a body's rate is measured, from the end of its head on. */
    static constexpr int bodyWindowSeconds = 10;
    /** A connection on which nothing moves for this long is closed. */
    static constexpr int idleTimeoutSeconds = 30;

private:
    struct Connection; // both in dkhttpconnection.h
    struct Exchange;

    struct Callbacks; // the library's callbacks, in dkhttpcallbacks.h
    friend struct Callbacks;

    Exchange* begin(MHD_Connection* connection, const char* url, const char* method, const char* version);
    void opened(Connection* c);
    void closed(Connection* c);
    void refuse(Exchange* ex, int status, const char* message);
    bool queue(Exchange* ex);
    void sweep();

    Handler m_handler;
    BodyOpener m_opener;
    Logger m_logger;
    const Limits m_limits;
    // Null-terminated for the library, which keeps pointers to them while it serves.
    QByteArray m_tlsCertificate;
    QByteArray m_tlsKey;
    int m_listenFd = -1;
    MHD_Daemon* m_daemon = nullptr;
    std::atomic<int> m_open{0}; // connections within their peer's limit

    std::mutex m_connectionsLock; // guards m_connections and m_perPeer; held while a connection is cut
    std::set<Connection*> m_connections;
    std::unordered_map<quint32, int> m_perPeer; // open connections by IPv4 address

    std::thread m_sweeper;
    std::mutex m_sweepLock;
    std::condition_variable m_sweepWake;
    bool m_stopping = false;
};
