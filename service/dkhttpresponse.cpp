#include "dkhttpresponse.h"

#include <QJsonDocument>

void DkHttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

void DkHttpResponse::setBody(int code, const QByteArray& contentType, const QByteArray& data) {
    status = code;
    answered = true;
    filePath.clear();
    body = data;
    setHeader("Content-Type", contentType);
}

void DkHttpResponse::setFile(int code, const QByteArray& contentType, const QString& path, qint64 offset,
                             qint64 length) {
    status = code;
    answered = true;
    body.clear();
    filePath = path;
    fileOffset = offset;
    fileLength = length;
    setHeader("Content-Type", contentType);
}

void DkHttpResponse::setJson(int code, const QJsonObject& data) {
    m_errCode.clear();
    const QJsonObject envelope{{"errCode", ""}, {"errMsg", ""}, {"data", data}};
    setBody(code, "application/json; charset=utf-8", QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

void DkHttpResponse::setError(int code, const QString& errCode, const QString& errMsg,
                              const QJsonObject& data) {
    const QJsonObject envelope{{"errCode", errCode}, {"errMsg", errMsg}, {"data", data}};
    setBody(code, "application/json; charset=utf-8", QJsonDocument(envelope).toJson(QJsonDocument::Compact));
    m_errCode = errCode;
}

QByteArray DkHttpResponse::reason(int code) {
    switch (code) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        return "Status";
    }
}
