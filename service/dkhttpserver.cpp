#include "dkhttpserver.h"

#include "dkhttpanswer.h"
#include "dkhttpcallbacks.h"
#include "dkhttpconnection.h"
#include "dkhttphead.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void logLibrary(void*, const char* format, va_list args) {
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    // The library's own messages end with a line break; they name no request data.
    fprintf(stderr, "zebdocs-service: http: %s", text);
    if (!*text || text[strlen(text) - 1] != '\n')
        fputc('\n', stderr);
}

} // namespace

void DkHttpServer::opened(Connection* c) {
    std::lock_guard<std::mutex> guard(m_connectionsLock);
    const int open = ++m_perPeer[c->address];
    c->overLimit = m_limits.connectionsPerPeer > 0 && open > m_limits.connectionsPerPeer;
    if (!c->overLimit)
        ++m_open;
    m_connections.insert(c);
}

void DkHttpServer::closed(Connection* c) {
    // Over TLS the library speaks for the socket: no plain bytes past it.
    if (m_tlsCertificate.isEmpty() && !c->cut && !c->overLimit && c->rawTarget == nullptr && c->fd >= 0)
        DkHttpAnswer::answerUnparsedLine(c->fd);
    // Taken before the library closes the socket, so the sweeper never cuts a reused descriptor.
    std::lock_guard<std::mutex> guard(m_connectionsLock);
    m_connections.erase(c);
    const auto it = m_perPeer.find(c->address);
    if (it != m_perPeer.end() && --it->second <= 0)
        m_perPeer.erase(it);
    if (!c->overLimit)
        --m_open;
}

DkHttpServer::DkHttpServer(Handler handler, BodyOpener opener, Logger logger, Limits limits)
    : m_handler(std::move(handler))
    , m_opener(std::move(opener))
    , m_logger(std::move(logger))
    , m_limits(limits) {}

DkHttpServer::~DkHttpServer() {
    stop();
}

int DkHttpServer::bind(const QString& address, int port, QString& error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    const QByteArray host = address == "localhost" ? QByteArray("127.0.0.1") : address.toLatin1();
    if (inet_pton(AF_INET, host.constData(), &addr.sin_addr) != 1) {
        error = QStringLiteral("not an IPv4 address: %1").arg(address);
        return -1;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        return -1;
    }
    const int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 1024) != 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        ::close(m_listenFd);
        m_listenFd = -1;
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

bool DkHttpServer::setTls(const QByteArray& certificatePem, const QByteArray& keyPem, QString& error) {
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        error = QStringLiteral("the HTTP library was built without TLS");
        return false;
    }
    m_tlsCertificate = certificatePem;
    m_tlsKey = keyPem;
    return true;
}

bool DkHttpServer::start(int threads, QString& error) {
    if (m_listenFd < 0) {
        error = QStringLiteral("not bound");
        return false;
    }
    // Turbo: reads and writes are tried before the event loop is asked, and a connection is
    // closed without a shutdown() first, so that a line the library drops can still be answered
    // (DkHttpAnswer::answerUnparsedLine).
    const bool tls = !m_tlsCertificate.isEmpty();
    unsigned int flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_USE_ITC | MHD_USE_TURBO;
    if (tls)
        flags |= MHD_USE_TLS;
    // The TLS options, or none: an array ends at its first MHD_OPTION_END.
    MHD_OptionItem tlsOptions[] = {
        {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0,
         const_cast<char*>(m_tlsCertificate.constData())},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(m_tlsKey.constData())},
        {MHD_OPTION_END, 0, nullptr},
    };
    // clang-format off: one option and its value per line
    m_daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Callbacks::access, this,
        // First, so that the library's messages from the other options come here too.
        MHD_OPTION_EXTERNAL_LOGGER, &logLibrary, nullptr, MHD_OPTION_LISTEN_SOCKET, m_listenFd,
        MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned int>(threads), MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned int>(hardConnectionLimit), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned int>(idleTimeoutSeconds),
        // Room for a head a little over our own limit, so that we answer it with 431 ourselves
        // (a larger one the library answers 431 itself); the library clears it for each request.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(48 * 1024),
        // Not the library's strict mode: its answer to a missing Host sent the head twice. The
        // head is checked here instead (DkHttpHead::isSound), Host included.
        MHD_OPTION_STRICT_FOR_CLIENT, 0, MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::uri, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::completed, this, MHD_OPTION_NOTIFY_CONNECTION,
        &Callbacks::connection, this, MHD_OPTION_ARRAY, tlsOptions, MHD_OPTION_END);
    // clang-format on
    if (!m_daemon) {
        error = tls ? QStringLiteral("the HTTP library did not start (is the TLS certificate and key sound?)")
                    : QStringLiteral("the HTTP library did not start");
        return false;
    }
    m_sweeper = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_sweepLock);
        while (!m_sweepWake.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_stopping; })) {
            lock.unlock();
            sweep();
            lock.lock();
        }
    });
    return true;
}

void DkHttpServer::stop() {
    {
        std::lock_guard<std::mutex> guard(m_sweepLock);
        m_stopping = true;
    }
    m_sweepWake.notify_all();
    if (m_sweeper.joinable())
        m_sweeper.join();
    if (m_daemon) {
        // No new connections; the open ones are cut and their ends handled by the library's
        // threads as usual. The daemon stops only once they are gone (or after a few seconds):
        // stopping it with connections still open crashed in the library now and then.
        const MHD_socket listening = MHD_quiesce_daemon(m_daemon);
        if (listening != MHD_INVALID_SOCKET) {
            ::close(listening);
            m_listenFd = -1;
        }
        {
            std::lock_guard<std::mutex> guard(m_connectionsLock);
            for (Connection* c : m_connections) {
                if (c->fd >= 0)
                    ::shutdown(c->fd, SHUT_RDWR);
            }
        }
        for (int i = 0; i < 300 && m_open.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
        m_listenFd = -1; // closed by the library when it was not handed back
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
}

void DkHttpServer::sweep() {
    // A head that trickles in (a byte a second) or never comes holds a connection only until
    // the deadline, and a body that trickles in only for a window; the library's idle time-out
    // alone (it starts again with every byte) would let either stay for ever.
    const qint64 t = dkHttpMonotonicMs();
    std::lock_guard<std::mutex> guard(m_connectionsLock);
    for (Connection* c : m_connections) {
        if (c->cut || c->fd < 0)
            continue;
        bool slow = false;
        if (!c->inRequest) {
            slow = t - c->headSince >
                   (c->overLimit ? qint64(overLimitGraceMs) : qint64(headDeadlineSeconds) * 1000);
        } else if (const qint64 since = c->bodySince; since > 0 && m_limits.minBodyRate > 0) {
            if (c->windowOf != since) {
                c->windowOf = c->windowStart = since;
                c->windowBytes = 0;
            }
            const qint64 window = t - c->windowStart;
            if (window >= qint64(bodyWindowSeconds) * 1000) {
                const qint64 read = c->bodyRead;
                slow = read - c->windowBytes < m_limits.minBodyRate * window / 1000;
                c->windowStart = t;
                c->windowBytes = read;
            }
        }
        if (slow) {
            ::shutdown(c->fd, SHUT_RDWR);
            c->cut = true;
        }
    }
}

DkHttpServer::Exchange* DkHttpServer::begin(MHD_Connection* connection, const char* url, const char* method,
                                            const char* version) {
    auto* ex = new Exchange;
    ex->timer.start();
    ex->handle = connection;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    ex->connection = info ? static_cast<Connection*>(info->socket_context) : nullptr;
    DkHttpRequest& request = ex->request;
    request.method = QByteArray(method);
    QByteArray target = ex->connection ? std::exchange(ex->connection->target, QByteArray()) : QByteArray();
    if (target.isEmpty())
        target = QByteArray(url);
    if (ex->connection) {
        ex->connection->exchange = ex;
        ex->connection->inRequest = true;
        request.peer = ex->connection->peer;
    }

    const MHD_ConnectionInfo* headSize =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (headSize && headSize->header_size > size_t(maxHeadBytes)) {
        refuse(ex, 431, "request head too large");
        return ex;
    }
    const Connection* c = ex->connection;
    const bool sound =
        headSize && DkHttpHead::isSound(connection, method, c ? c->rawTarget : nullptr,
                                        c ? c->rawTargetLength : 0, version, headSize->header_size, request);
    if (!sound || !DkHttpHead::isToken(request.method) || !request.setTarget(target)) {
        refuse(ex, 400, "malformed request");
        return ex;
    }
    if (ex->connection && ex->connection->overLimit) {
        refuse(ex, 429, "too many connections from this address");
        return ex;
    }
    if (request.headers.contains("transfer-encoding")) {
        refuse(ex, 411, "malformed request");
        return ex;
    }
    if (request.headers.contains("content-length")) {
        bool ok = false;
        request.contentLength = request.headers.value("content-length").toLongLong(&ok);
        if (!ok || request.contentLength < 0) {
            refuse(ex, 400, "malformed request");
            return ex;
        }
    }
    if (m_open.load() > maxConnections) {
        refuse(ex, 503, "too many connections");
        return ex;
    }
    if (request.contentLength > 0 && ex->connection) {
        ex->connection->bodyRead = 0;
        ex->connection->bodySince = dkHttpMonotonicMs();
    }

    ex->sink = m_opener ? m_opener(request, ex->response) : nullptr;
    if (ex->sink) {
        ex->mode = Exchange::Stream;
        return ex;
    }
    if (!ex->response.answered && request.contentLength > maxBufferedBody) {
        // Not read into memory: the handler answers without it (a JSON call says the body is too large).
        request.bodyTooLarge = true;
        m_handler(request, ex->response);
    }
    if (ex->response.answered) {
        // A refusal before the body: a small body is read and dropped, so that a client still
        // sending sees the answer; for a large one the answer goes now and the connection closes.
        ex->mode = Exchange::Drain;
        ex->response.closeAfter = false;
        if (request.contentLength > maxDrainBytes) {
            ex->response.closeAfter = true;
            queue(ex);
        }
        return ex;
    }
    ex->request.body.reserve(int(request.contentLength));
    return ex;
}

void DkHttpServer::refuse(Exchange* ex, int status, const char* message) {
    const char* code = status == 503 ? "unKnownError" : status == 429 ? "apiRateLimitExceede" : "BadRequest";
    ex->response.setError(status, QString::fromLatin1(code), QString::fromLatin1(message));
    ex->response.closeAfter = true;
    ex->mode = Exchange::Drain;
    queue(ex);
}

bool DkHttpServer::queue(Exchange* ex) {
    DkHttpResponse& response = ex->response;
    if (ex->request.method == "HEAD")
        response.headOnly = true;
    MHD_Response* r = DkHttpAnswer::toLibrary(response);
    if (!r)
        return false;
    ex->queued = true;
    const MHD_Result rc = MHD_queue_response(ex->handle, unsigned(response.status), r);
    MHD_destroy_response(r);
    return rc == MHD_YES;
}
