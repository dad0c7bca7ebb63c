#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

/**
 * One parsed HTTP request. The server reads a body of at most the buffered limit before the
 * handler runs (readBody() hands it over); a longer one is not read, bodyTooLarge is set and
 * the handler answers without it. Upload bodies go to a DkHttpBodySink instead, as they arrive.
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
    QByteArray body;           // the whole body, when it was read before the handler
    bool bodyTooLarge = false; // the body was longer than the server buffers and was not read

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QString queryValue(const QString& key) const { return query.value(key); }
    bool hasQuery(const QString& key) const { return query.contains(key); }

    /** The whole body when it is at most maxBytes long; false when it is longer (or was not read). */
    bool readBody(qint64 maxBytes, QByteArray& out) const;

    /** False when the body was left unread (the server then drops a small one, or closes the connection). */
    bool bodyConsumed() const { return !bodyTooLarge; }

    /**
     * Parses the request target (path and query, as sent) into path, rawPath and query.
     * False for a target that is no absolute path, or whose decoded path holds a control character.
     */
    bool setTarget(const QByteArray& target);
};

/**
 * Receives a request body as it arrives (uploads). The server calls write() for each piece,
 * then finish() once the whole body is there, or abort() when the connection ended first.
 */
class DkHttpBodySink {
public:
    virtual ~DkHttpBodySink() = default;
    /** False stops the upload: the response then holds the error, which is answered at once. */
    virtual bool write(const char* data, qint64 size, class DkHttpResponse& response) = 0;
    virtual void finish(DkHttpRequest& request, class DkHttpResponse& response) = 0;
    virtual void abort() = 0;
};
