#include "dkhttprequest.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/types.h>

void DkHttpRequest::attach(int fd, QByteArray pending) {
    m_fd = fd;
    m_pending = std::move(pending);
    m_bodyRead = 0;
}

qint64 DkHttpRequest::readSome(char* buffer, qint64 size) {
    const qint64 left = contentLength - m_bodyRead;
    if (left <= 0)
        return 0;
    size = std::min(size, left);
    if (!m_pending.isEmpty()) {
        const qint64 n = std::min<qint64>(size, m_pending.size());
        memcpy(buffer, m_pending.constData(), size_t(n));
        m_pending.remove(0, int(n));
        m_bodyRead += n;
        return n;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, size_t(size), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        m_bodyRead += n;
        return n;
    }
}

bool DkHttpRequest::readBody(qint64 maxBytes, QByteArray& out) {
    out.clear();
    if (contentLength > maxBytes)
        return false;
    out.resize(int(contentLength));
    qint64 done = 0;
    while (done < contentLength) {
        const qint64 n = readSome(out.data() + done, contentLength - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

qint64 DkHttpRequest::streamBody(const std::function<bool(const char*, qint64)>& sink) {
    static constexpr qint64 chunk = 256 * 1024;
    QByteArray buffer(int(chunk), Qt::Uninitialized);
    qint64 total = 0;
    while (m_bodyRead < contentLength) {
        const qint64 n = readSome(buffer.data(), chunk);
        if (n <= 0)
            break;
        total += n;
        if (!sink(buffer.constData(), n))
            break;
    }
    return total;
}

bool DkHttpRequest::discardBody(qint64 maxBytes) {
    if (contentLength - m_bodyRead > maxBytes)
        return false;
    streamBody([](const char*, qint64) { return true; });
    return bodyConsumed();
}
