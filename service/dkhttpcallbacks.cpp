/*
 * Carries a connection and its requests through the library's callbacks. A Connection is made when
 * the socket opens and outlives its requests; an Exchange is made by begin for each request and
 * freed in completed. For one request the order is uri, access for the head, access for each piece
 * of the body, access once more with size 0, then completed. The two records point at each other,
 * so whichever goes first clears the other's pointer.
 */
#include "dkhttpcallbacks.h"

#include "dkhttpconnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>

// The value returned here becomes the request's context, so the null is what lets access recognise
// its first call.
void* DkHttpServer::Callbacks::uri(void* cls, const char* uri, MHD_Connection* connection) {
    Q_UNUSED(cls);
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info && info->socket_context) {
        auto* c = static_cast<Connection*>(info->socket_context);
        c->target = QByteArray(uri);
        // The library cuts the target at a NUL; where its version begins tells the length sent.
        c->rawTarget = uri;
        // Counts up to the first NUL. The check of the head expects the version right after it, so
        // a target with a NUL inside does not pass.
        c->rawTargetLength = size_t(c->target.size());
    }
    return nullptr;
}

MHD_Result DkHttpServer::Callbacks::access(void* cls, MHD_Connection* connection, const char* url,
                                           const char* method, const char* version, const char* data,
                                           size_t* size, void** context) {
    auto* self = static_cast<DkHttpServer*>(cls);
    auto* ex = static_cast<Exchange*>(*context);
    // First call, with the head only: begin makes the exchange, and no body is looked at yet.
    if (!ex) {
        *context = self->begin(connection, url, method, version);
        return MHD_YES;
    }
    if (*size > 0) {
        const char* bytes = data;
        // The count is taken before size is set to 0, which tells the library that the whole piece
        // was used up; otherwise it would offer the rest again.
        const qint64 n = qint64(*size);
        *size = 0;
        ex->bodyRead += n;
        // The connection's copy is atomic because the sweeper measures the body's rate from it.
        if (ex->connection)
            ex->connection->bodyRead = ex->bodyRead;
        if (ex->queued)
            return MHD_YES; // answered early: the rest is dropped
        if (ex->mode == Exchange::Buffer) {
            ex->request.body.append(bytes, int(n));
        } else if (ex->mode == Exchange::Stream && ex->sink) {
            if (!ex->sink->write(bytes, n, ex->response)) {
                // The answer can only go once the body is read: a short rest is dropped on
                // the way, a long one ends the connection (the upload's state tells the rest).
                ex->sink.reset();
                // In Drain mode neither branch at the end of the body runs, so the response that
                // write filled in is what gets queued.
                ex->mode = Exchange::Drain;
                if (ex->request.contentLength - ex->bodyRead > maxDrainBytes)
                    return MHD_NO;
            }
        }
        return MHD_YES;
    }
    // Zero stops the clock on the body, so time spent in the handler does not count as a slow
    // upload.
    if (ex->connection)
        ex->connection->bodySince = 0; // the whole body is there
    if (ex->queued)
        return MHD_YES;
    if (ex->mode == Exchange::Buffer) {
        self->m_handler(ex->request, ex->response);
    } else if (ex->mode == Exchange::Stream && ex->sink) {
        ex->sink->finish(ex->request, ex->response);
        ex->sink.reset();
    }
    return self->queue(ex) ? MHD_YES : MHD_NO;
}

void DkHttpServer::Callbacks::completed(void* cls, MHD_Connection* connection, void** context,
                                        MHD_RequestTerminationCode why) {
    Q_UNUSED(connection);
    auto* self = static_cast<DkHttpServer*>(cls);
    auto* ex = static_cast<Exchange*>(*context);
    *context = nullptr;
    if (!ex)
        return;
    // A sink that finished or refused was reset in access, so one still here never saw the end of
    // its body.
    if (ex->sink)
        ex->sink->abort(); // the connection ended before the whole body arrived
    ex->sink.reset();
    const bool ok = why == MHD_REQUEST_TERMINATED_COMPLETED_OK && ex->queued;
    // -1 stands for an answer that did not go out completely, 0 for one with a head only;
    // otherwise it is the body's length. afterSend and the logger get the same value, and both run
    // before the exchange is freed.
    const qint64 sent = !ok ? -1 : ex->response.headOnly ? 0 : ex->response.contentLength();
    if (ex->response.afterSend)
        ex->response.afterSend(sent);
    if (self->m_logger)
        self->m_logger(ex->request, ex->response, sent, ex->timer.elapsed());
    if (ex->connection) {
        // The connection may be kept for another request, so the wait for the next head starts
        // now.
        ex->connection->headSince = dkHttpMonotonicMs();
        ex->connection->bodySince = 0;
        ex->connection->inRequest = false;
        ex->connection->exchange = nullptr;
    }
    delete ex;
}

void DkHttpServer::Callbacks::connection(void* cls, MHD_Connection* connection, void** context,
                                         MHD_ConnectionNotificationCode what) {
    auto* self = static_cast<DkHttpServer*>(cls);
    if (what == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* c = new Connection;
        if (const MHD_ConnectionInfo* fd =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            c->fd = fd->connect_fd;
        if (const MHD_ConnectionInfo* addr =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            // Stays empty for a peer that is not IPv4, which leaves peer empty and address 0.
            char text[INET_ADDRSTRLEN] = {};
            if (addr->client_addr && addr->client_addr->sa_family == AF_INET) {
                const in_addr& a = reinterpret_cast<const sockaddr_in*>(addr->client_addr)->sin_addr;
                c->address = a.s_addr;
                inet_ntop(AF_INET, &a, text, sizeof text);
            }
            c->peer = QString::fromLatin1(text);
        }
        c->headSince = dkHttpMonotonicMs();
        *context = c;
        // Called last, when descriptor, address and start time are filled in.
        self->opened(c);
    } else if (auto* c = static_cast<Connection*>(*context)) {
        // At shut-down the library may close a connection before it completes its request.
        if (c->exchange)
            c->exchange->connection = nullptr;
        // The server is told while c is still valid; the delete must come after.
        self->closed(c);
        delete c;
        *context = nullptr;
    }
}
