#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

/**
 * One parsed HTTP request. The body is not read with the head: a handler reads it with
 * readBody() (bounded, for JSON) or streamBody() (for uploads), or leaves it unread, in
 * which case the connection is closed after the answer.
 */
class DkHttpRequest final {
public:
    QByteArray method;
    QString path;                         // percent-decoded path, without query
    QByteArray rawPath;                   // path as sent
    QMap<QString, QString> query;         // decoded query items, first occurrence wins
    QMap<QByteArray, QByteArray> headers; // names in lower case
    qint64 contentLength = 0;
    QString peer;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QString queryValue(const QString& key) const { return query.value(key); }
    bool hasQuery(const QString& key) const { return query.contains(key); }

    /** Reads the whole body when it is at most maxBytes long; false when it is longer or broken. */
    bool readBody(qint64 maxBytes, QByteArray& out);

    /** Passes the body in pieces to sink until it is read or sink returns false; returns bytes read. */
    qint64 streamBody(const std::function<bool(const char*, qint64)>& sink);

    /** Reads and drops the rest of the body when it is at most maxBytes long; true when none is left. */
    bool discardBody(qint64 maxBytes);

    bool bodyConsumed() const { return m_bodyRead >= contentLength; }
    /** Bytes read from the socket beyond this request's body (only valid once it is consumed). */
    QByteArray takePending() { return bodyConsumed() ? std::exchange(m_pending, {}) : QByteArray(); }

    /** Set up by the server: the socket and the bytes already read beyond the head. */
    void attach(int fd, QByteArray pending);

private:
    qint64 readSome(char* buffer, qint64 size);

    int m_fd = -1;
    QByteArray m_pending;
    qint64 m_bodyRead = 0;
};
