/*
 * Turns a finished DkHttpResponse into the HTTP library's own object, and writes a bare 400 to a
 * socket whose request the library could not parse. toLibrary tries the file body first; whatever
 * fails there leaves r null, which replaces the answer by a 500 that then takes the same path as a
 * body in memory. Headers are added last, so they fit whichever answer was chosen.
 */
#include "dkhttpanswer.h"

#include "dkhttpserver.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char malformedLine[] = "{\"data\":{},\"errCode\":\"BadRequest\",\"errMsg\":\"malformed request\"}";

} // namespace

namespace DkHttpAnswer {

MHD_Response* toLibrary(DkHttpResponse& response) {
    MHD_Response* r = nullptr;
    if (!response.filePath.isEmpty()) {
        int fd = ::open(QFile::encodeName(response.filePath).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // A negative fileSize means no size was recorded, and the comparison is skipped.
        if (fd >= 0 && response.fileSize >= 0 && (::fstat(fd, &st) != 0 || st.st_size != response.fileSize)) {
            ::close(fd);
            fd = -1;
        }
        // A HEAD answer stays out of this branch, since reading bytes that are not sent would be
        // wasted.
        if (fd >= 0 && response.fileLength <= DkHttpServer::smallFileBytes && !response.headOnly) {
            // A small body goes out with the head in one send instead of a second sendfile.
            QByteArray bytes(int(response.fileLength), Qt::Uninitialized);
            const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), off_t(response.fileOffset));
            ::close(fd);
            // A short read leaves r null and so ends in the 500 below.
            if (n == bytes.size())
                r = MHD_create_response_from_buffer(size_t(bytes.size()), bytes.data(),
                                                    MHD_RESPMEM_MUST_COPY);
        } else if (fd >= 0) {
            r = MHD_create_response_from_fd_at_offset64(uint64_t(response.fileLength), fd,
                                                        uint64_t(response.fileOffset));
            // Once the response exists the library owns the descriptor and closes it; until then
            // it must be closed here.
            if (!r)
                ::close(fd);
        }
        if (!r) {
            // The reset drops the headers and range meant for the file, but afterSend has to
            // survive, as its owner still waits to hear how the request ended.
            const auto kept = response.afterSend;
            response = DkHttpResponse();
            response.afterSend = kept;
            response.setError(500, "unKnownError", QStringLiteral("stored content is damaged"));
        }
    }
    if (!r)
        r = MHD_create_response_from_buffer(size_t(response.body.size()),
                                            const_cast<char*>(response.body.constData()),
                                            MHD_RESPMEM_MUST_COPY);
    if (!r)
        return nullptr;
    for (const auto& h : std::as_const(response.headers))
        MHD_add_response_header(r, h.first.constData(), h.second.constData());
    if (response.closeAfter)
        MHD_add_response_header(r, "Connection", "close");
    return r;
}

void answerUnparsedLine(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    int unsent = 0;
    char probe;
    // Leaves silently unless bytes came in, none were acknowledged or wait in the send queue, and
    // the peer has not closed. A recv of 0 means closed, while -1 with nothing to read counts as
    // still there. The size check covers a kernel whose tcp_info is shorter and lacks these
    // counters.
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || size < sizeof info ||
        info.tcpi_bytes_received == 0 || info.tcpi_bytes_acked > 0 || ioctl(fd, SIOCOUTQ, &unsent) != 0 ||
        unsent > 0 || ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
        return;
    char answer[256];
    const int n = snprintf(answer, sizeof answer,
                           "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n"
                           "Content-Type: application/json; charset=utf-8\r\nContent-Length: %zu\r\n\r\n%s",
                           sizeof malformedLine - 1, malformedLine);
    // Neither a full send buffer nor a vanished peer may block the caller or raise SIGPIPE.
    if (n > 0 && size_t(n) < sizeof answer)
        ::send(fd, answer, size_t(n), MSG_DONTWAIT | MSG_NOSIGNAL);
}

} // namespace DkHttpAnswer
