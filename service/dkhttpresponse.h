#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

/** An HTTP answer: a status, headers and either a body in memory or a part of a file. */
class DkHttpResponse final {
public:
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString filePath; // when set, the body is bytes [fileOffset, fileOffset + fileLength) of it
    qint64 fileOffset = 0;
    qint64 fileLength = 0;
    qint64 fileSize = -1;  // when known, the whole file's size: another size on disk answers 500
    bool headOnly = false; // HEAD: headers as for GET, no body
    bool closeAfter = false;
    bool answered = false; // a status and body were set (before the handler ran: a refusal)
    /** Called once the answer went out (or failed): the body bytes sent, -1 on a write error. */
    std::function<void(qint64 sent)> afterSend;

    void setHeader(const QByteArray& name, const QByteArray& value);
    void setBody(int code, const QByteArray& contentType, const QByteArray& data);
    void setFile(int code, const QByteArray& contentType, const QString& path, qint64 offset, qint64 length);

    /** The service's JSON envelope: success with data. */
    void setJson(int code, const QJsonObject& data);
    /** The service's JSON envelope: failure. */
    void setError(int code, const QString& errCode, const QString& errMsg = QString(),
                  const QJsonObject& data = QJsonObject());

    qint64 contentLength() const { return filePath.isEmpty() ? body.size() : fileLength; }
    QString errCode() const { return m_errCode; }

    static QByteArray reason(int code);

private:
    QString m_errCode;
};
