#pragma once

#include "dkhttpserver.h"

#include <QElapsedTimer>
#include <chrono>

// The server's own record of connections and requests, shared by its source files only.

/** Milliseconds of the monotonic clock, which the connections' deadlines count in. */
inline qint64 dkHttpMonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/** One TCP connection, as long as it is open. */
struct DkHttpServer::Connection {
    int fd = -1;
    quint32 address = 0; // the peer's IPv4 address, in network order
    QString peer;
    bool overLimit = false;          // its peer had its limit of connections open already
    QByteArray target;               // request target of the request being read, as sent
    const char* rawTarget = nullptr; // where the library holds the target, and its length up to a NUL
    size_t rawTargetLength = 0;
    std::atomic<qint64> headSince{0};   // when the wait for the next request head began
    std::atomic<bool> inRequest{false}; // the head is complete and the request not yet answered
    std::atomic<qint64> bodySince{0};   // when the head of a request whose body is still coming ended
    std::atomic<qint64> bodyRead{0};    // bytes of that body read so far
    bool cut = false;                   // the sweeper shut the socket down
    qint64 windowOf = 0;                // the sweeper's rate window: the body it measures,
    qint64 windowStart = 0;             // when the window began
    qint64 windowBytes = 0;             // and the body bytes read by then
    Exchange* exchange = nullptr;       // the request in progress, if any
};

/** One request from its head to the end of its answer. */
struct DkHttpServer::Exchange {
    enum Mode { Buffer, Stream, Drain };
    Connection* connection = nullptr;
    MHD_Connection* handle = nullptr;
    DkHttpRequest request;
    DkHttpResponse response;
    std::unique_ptr<DkHttpBodySink> sink;
    Mode mode = Buffer;
    bool queued = false; // the answer went to the library already
    qint64 bodyRead = 0;
    QElapsedTimer timer;
};
