#include "dkhttpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

bool sendAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

void setTimeouts(int fd, int seconds) {
    timeval tv{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

} // namespace

DkHttpServer::DkHttpServer(Handler handler, Logger logger)
    : m_handler(std::move(handler))
    , m_logger(std::move(logger)) {}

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
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        return -1;
    }
    const int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 128) != 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        ::close(m_listenFd);
        m_listenFd = -1;
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

void DkHttpServer::run() {
    while (!m_stopping) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
                continue;
            break;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        if (m_connections.load() >= maxConnections) {
            static const char busy[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(fd, busy, sizeof busy - 1);
            ::close(fd);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(m_fdLock);
            m_fds.insert(fd);
        }
        ++m_connections;
        std::thread([this, fd, peerText = QString::fromLatin1(text)] {
            serveConnection(fd, peerText);
            std::lock_guard<std::mutex> guard(m_fdLock);
            m_fds.erase(fd);
            ::close(fd);
            --m_connections;
            m_allClosed.notify_all();
        }).detach();
    }
    std::unique_lock<std::mutex> lock(m_fdLock);
    m_allClosed.wait_for(lock, std::chrono::seconds(10), [this] { return m_connections.load() == 0; });
}

void DkHttpServer::stop() {
    m_stopping = true;
    if (m_listenFd >= 0) {
        ::shutdown(m_listenFd, SHUT_RDWR);
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    std::lock_guard<std::mutex> guard(m_fdLock);
    for (int fd : m_fds)
        ::shutdown(fd, SHUT_RDWR);
}

bool DkHttpServer::readHead(int fd, QByteArray& buffer, QByteArray& head) {
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end > maxHeadBytes)
            return false;
        if (end >= 0) {
            head = buffer.left(end);
            buffer.remove(0, end + 4);
            return true;
        }
        if (buffer.size() > maxHeadBytes)
            return false;
        char chunk[8192];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer.append(chunk, int(n));
    }
}

bool DkHttpServer::parseHead(const QByteArray& head, DkHttpRequest& request, int& failStatus) {
    failStatus = 400;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.") || !first[1].startsWith('/'))
        return false;
    request.method = first[0];
    const QByteArray target = first[1];
    const int q = target.indexOf('?');
    request.rawPath = q < 0 ? target : target.left(q);
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    for (const QChar c : request.path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false; // a NUL or line break in a path is never a real name
    }
    if (q >= 0) {
        const QUrlQuery query(QString::fromUtf8(target.mid(q + 1)));
        for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
            if (!request.query.contains(item.first))
                request.query.insert(item.first, item.second);
        }
    }
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (request.headers.contains(name) && name != "content-length")
            request.headers[name] += ", " + value;
        else if (request.headers.contains(name) && request.headers[name] != value)
            return false; // two different lengths: refuse rather than guess
        else
            request.headers.insert(name, value);
    }
    if (request.headers.contains("transfer-encoding")) {
        failStatus = 411;
        return false;
    }
    if (request.headers.contains("content-length")) {
        bool ok = false;
        request.contentLength = request.headers.value("content-length").toLongLong(&ok);
        if (!ok || request.contentLength < 0)
            return false;
    }
    return true;
}

qint64 DkHttpServer::writeResponse(int fd, DkHttpResponse& response, bool keepAlive) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      DkHttpResponse::reason(response.status) + "\r\n";
    for (const auto& h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.contentLength()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    if (!sendAll(fd, head.constData(), head.size()))
        return -1;
    if (response.headOnly)
        return 0;
    if (response.filePath.isEmpty())
        return sendAll(fd, response.body.constData(), response.body.size()) ? response.body.size() : -1;

    const int file = ::open(QFile::encodeName(response.filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    off_t offset = response.fileOffset;
    qint64 left = response.fileLength;
    while (left > 0) {
        const ssize_t n = ::sendfile(fd, file, &offset, size_t(std::min<qint64>(left, 1 << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        left -= n;
    }
    ::close(file);
    return left == 0 ? response.fileLength : -1;
}

void DkHttpServer::serveConnection(int fd, const QString& peer) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setTimeouts(fd, 30);
    QByteArray buffer;
    while (!m_stopping) {
        QByteArray head;
        if (!readHead(fd, buffer, head)) {
            if (buffer.size() > maxHeadBytes) {
                DkHttpResponse response;
                response.setError(431, "BadRequest", "request head too large");
                writeResponse(fd, response, false);
            }
            return;
        }
        QElapsedTimer timer;
        timer.start();
        DkHttpRequest request;
        request.peer = peer;
        DkHttpResponse response;
        int failStatus = 400;
        if (!parseHead(head, request, failStatus)) {
            response.setError(failStatus, "BadRequest", "malformed request");
            writeResponse(fd, response, false);
            return;
        }
        request.attach(fd, buffer);
        buffer.clear();
        m_handler(request, response);
        // A refused request's small body is read and dropped, so that the client, still
        // sending, gets to see the answer; a large one ends the connection instead.
        if (!request.bodyConsumed() && request.discardBody(maxDrainBytes))
            response.closeAfter = false;
        buffer = request.takePending(); // a pipelined next request may already be here
        const bool keepAlive = request.bodyConsumed() && !response.closeAfter &&
                               request.header("connection").toLower() != "close";
        if (request.method == "HEAD")
            response.headOnly = true;
        const qint64 sent = writeResponse(fd, response, keepAlive);
        if (response.afterSend)
            response.afterSend(response.headOnly ? 0 : sent);
        if (m_logger)
            m_logger(request, response, sent, timer.elapsed());
        if (!keepAlive || sent < 0)
            return;
    }
}
