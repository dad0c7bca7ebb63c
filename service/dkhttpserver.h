#pragma once

#include "dkhttprequest.h"
#include "dkhttpresponse.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

/**
 * A small blocking HTTP/1.1 server: one thread per connection (bounded), keep-alive,
 * Content-Length request bodies only, bodies streamed from files with sendfile.
 * The handler runs on the connection's thread and must be thread-safe.
 */
class DkHttpServer final {
public:
    using Handler = std::function<void(DkHttpRequest&, DkHttpResponse&)>;
    using Logger = std::function<void(const DkHttpRequest&, const DkHttpResponse&, qint64 sent, qint64 ms)>;

    DkHttpServer(Handler handler, Logger logger);
    ~DkHttpServer();
    DkHttpServer(const DkHttpServer&) = delete;
    DkHttpServer& operator=(const DkHttpServer&) = delete;

    /** Binds an IPv4 address; port 0 picks a free one. Returns the port, or -1 with error set. */
    int bind(const QString& address, int port, QString& error);
    /** Accepts connections until stop(); blocks, and returns once every connection has ended. */
    void run();
    /** Stops accepting and cuts open connections (their requests end with a write error). */
    void stop();

    static constexpr int maxConnections = 64;
    static constexpr int maxHeadBytes = 32 * 1024;
    static constexpr qint64 maxDrainBytes = 4 * 1024 * 1024;

private:
    void serveConnection(int fd, const QString& peer);
    bool readHead(int fd, QByteArray& buffer, QByteArray& head);
    bool parseHead(const QByteArray& head, DkHttpRequest& request, int& failStatus);
    qint64 writeResponse(int fd, DkHttpResponse& response, bool keepAlive);

    Handler m_handler;
    Logger m_logger;
    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::mutex m_fdLock;
    std::condition_variable m_allClosed;
    std::set<int> m_fds;
};
