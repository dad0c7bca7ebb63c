#include "dkuploadtask.h"

#include "dklog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace DkCore {

namespace {

QString text(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

} // namespace

DkUploadTask::DkUploadTask(QNetworkAccessManager* network, QString origin, QString sessionId, QString groupId,
                           QString parentId, QString path, bool isDir, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_origin(std::move(origin))
    , m_sessionId(std::move(sessionId))
    , m_groupId(std::move(groupId))
    , m_parentId(std::move(parentId))
    , m_path(QDir::cleanPath(path))
    , m_isDir(isDir) {}

DkUploadTask::~DkUploadTask() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

void DkUploadTask::start() {
    m_clock.start();
    report(QStringLiteral("start"));
    if (m_sessionId.isEmpty()) {
        fail(QStringLiteral("userNotLogin"), QString());
        return;
    }
    if (!DkApi::isId(m_groupId) || !DkApi::isId(m_parentId)) {
        fail(QStringLiteral("BadRequest"), QStringLiteral("invalid group or folder id"));
        return;
    }
    QString why;
    if (!plan(why)) {
        fail(QStringLiteral("ReadError"), why);
        return;
    }
    next();
}

bool DkUploadTask::plan(QString& why) {
    const QFileInfo root(m_path);
    if (!root.exists()) {
        why = QStringLiteral("the path does not exist");
        return false;
    }
    if (root.isDir() != m_isDir) {
        why = m_isDir ? QStringLiteral("not a folder") : QStringLiteral("not a file");
        return false;
    }
    if (!root.isReadable()) {
        why = QStringLiteral("not readable");
        return false;
    }
    m_entries.append({QString(), m_isDir, m_isDir ? 0 : root.size()});
    if (m_isDir)
        collect(m_path, QString());
    for (const Entry& entry : std::as_const(m_entries))
        m_total += entry.size;
    return true;
}

void DkUploadTask::collect(const QString& dir, const QString& relative) {
    const QFileInfoList children = QDir(dir).entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden |
                                                               QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                           QDir::Name | QDir::DirsFirst);
    for (const QFileInfo& child : children) {
        const QString childRelative =
            relative.isEmpty() ? child.fileName() : relative + QLatin1Char('/') + child.fileName();
        m_entries.append({childRelative, child.isDir(), child.isDir() ? 0 : child.size()});
        if (child.isDir())
            collect(child.filePath(), childRelative);
    }
}

QString DkUploadTask::nameOf(const Entry& entry) const {
    return entry.relative.isEmpty() ? QFileInfo(m_path).fileName()
                                    : entry.relative.section(QLatin1Char('/'), -1);
}

QString DkUploadTask::parentOf(const Entry& entry) const {
    if (entry.relative.isEmpty())
        return m_parentId;
    const int slash = entry.relative.lastIndexOf(QLatin1Char('/'));
    return m_folderIds.value(slash < 0 ? QString() : entry.relative.left(slash));
}

void DkUploadTask::next() {
    if (m_ended)
        return;
    if (m_index >= m_entries.size()) {
        m_ended = true;
        m_current.clear();
        report(QStringLiteral("done"));
        emit finished();
        return;
    }
    const Entry& entry = m_entries.at(m_index);
    m_current = entry.relative.isEmpty() ? nameOf(entry)
                                         : QFileInfo(m_path).fileName() + QLatin1Char('/') + entry.relative;
    if (entry.isDir)
        createFolder(entry);
    else
        uploadFile(entry);
}

void DkUploadTask::createFolder(const Entry& entry) {
    QJsonObject body;
    body.insert(QStringLiteral("groupid"), m_groupId);
    body.insert(QStringLiteral("parentid"), parentOf(entry));
    body.insert(QStringLiteral("name"), nameOf(entry));
    sendJson("POST", QStringLiteral("/api/v1/folders"), body, [this, entry](const DkApiReply& reply) {
        if (!reply.ok()) {
            fail(reply.errCode, reply.errMsg);
            return;
        }
        const QJsonObject item = reply.data.value(QLatin1String("item")).toObject();
        const QString id = text(item, "id");
        if (!DkApi::isId(id)) {
            fail(QLatin1String(DkApi::kBadResponse), QStringLiteral("folder answer without an id"));
            return;
        }
        m_folderIds.insert(entry.relative, id);
        entryDone(entry, item);
    });
}

void DkUploadTask::uploadFile(const Entry& entry) {
    QJsonObject body;
    body.insert(QStringLiteral("groupid"), m_groupId);
    body.insert(QStringLiteral("parentid"), parentOf(entry));
    body.insert(QStringLiteral("fname"), nameOf(entry));
    body.insert(QStringLiteral("fsize"), entry.size);
    sendJson("POST", QStringLiteral("/api/v1/uploads"), body, [this, entry](const DkApiReply& reply) {
        if (!reply.ok()) {
            fail(reply.errCode, reply.errMsg);
            return;
        }
        if (reply.data.value(QLatin1String("done")).toBool()) {
            entryDone(entry, reply.data.value(QLatin1String("item")).toObject());
            return;
        }
        const QString uploadId = reply.data.value(QLatin1String("uploadId")).toString();
        if (uploadId.isEmpty() || uploadId.contains(QLatin1Char('/')) ||
            uploadId.contains(QLatin1Char('?'))) {
            fail(QLatin1String(DkApi::kBadResponse), QStringLiteral("upload answer without a usable id"));
            return;
        }
        sendContent(entry, uploadId);
    });
}

void DkUploadTask::sendContent(const Entry& entry, const QString& uploadId) {
    const QString local = entry.relative.isEmpty() ? m_path : m_path + QLatin1Char('/') + entry.relative;
    m_body = new QFile(local, this);
    if (!m_body->open(QIODevice::ReadOnly) || m_body->size() != entry.size) {
        const QString why =
            m_body->isOpen() ? QStringLiteral("the file changed while uploading") : m_body->errorString();
        fail(QStringLiteral("ReadError"), why);
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("offset"), QStringLiteral("0"));
    QNetworkRequest request =
        DkApi::request(m_origin, QStringLiteral("/api/v1/uploads/") + uploadId, query, m_sessionId);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, entry.size);
    request.setTransferTimeout(60000);
    QNetworkReply* reply = m_network->put(request, m_body);
    m_currentSent = 0;
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        m_currentSent = sent;
        if (m_throttle.due())
            report(QStringLiteral("progress"));
    });
    watch(reply, [this, entry](const DkApiReply& answer) {
        m_body->deleteLater();
        m_body = nullptr;
        if (!answer.ok()) {
            fail(answer.errCode, answer.errMsg);
            return;
        }
        if (!answer.data.value(QLatin1String("done")).toBool()) {
            fail(QStringLiteral("SizeMismatch"),
                 QStringLiteral("the service did not receive the whole file"));
            return;
        }
        entryDone(entry, answer.data.value(QLatin1String("item")).toObject());
    });
}

void DkUploadTask::entryDone(const Entry& entry, const QJsonObject& item) {
    m_doneBytes += entry.size;
    m_currentSent = 0;
    if (entry.relative.isEmpty()) {
        m_resultId = text(item, "id");
        m_resultName = item.value(QLatin1String("fname")).toString();
    }
    ++m_index;
    if (entry.size > 0 && (m_throttle.due() || m_doneBytes == m_total))
        report(QStringLiteral("progress"));
    next();
}

void DkUploadTask::sendJson(const QByteArray& verb, const QString& path, const QJsonObject& body,
                            ReplyHandler handler) {
    QNetworkRequest request = DkApi::request(m_origin, path, {}, m_sessionId);
    request.setTransferTimeout(30000);
    watch(m_network->sendCustomRequest(request, verb, QJsonDocument(body).toJson(QJsonDocument::Compact)),
          std::move(handler));
}

void DkUploadTask::watch(QNetworkReply* reply, ReplyHandler handler) {
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, handler = std::move(handler)] {
        m_reply = nullptr;
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        DkApiReply answer;
        if (!status.isValid()) {
            answer.errCode = QLatin1String(DkApi::kNetworkError);
            answer.errMsg = reply->errorString();
        } else {
            answer = DkApi::parse(status.toInt(), reply->readAll());
        }
        handler(answer);
    });
}

void DkUploadTask::fail(const QString& errCode, const QString& errMsg) {
    if (m_ended)
        return;
    m_ended = true;
    DkAllCommon::writeLog(QStringLiteral("upload failed: %1 %2").arg(errCode, errMsg));
    report(QStringLiteral("failed"), errCode, errMsg);
    emit finished();
}

void DkUploadTask::report(const QString& state, const QString& errCode, const QString& errMsg) {
    const qint64 sent = m_doneBytes + m_currentSent;
    QJsonObject object;
    object.insert(QStringLiteral("type"), QStringLiteral("upload"));
    object.insert(QStringLiteral("state"), state);
    object.insert(QStringLiteral("path"), m_path);
    object.insert(QStringLiteral("isDir"), m_isDir);
    object.insert(QStringLiteral("groupId"), m_groupId);
    object.insert(QStringLiteral("parentId"), m_parentId);
    object.insert(QStringLiteral("fileName"),
                  m_resultName.isEmpty() ? QFileInfo(m_path).fileName() : m_resultName);
    object.insert(QStringLiteral("current"), m_current);
    object.insert(QStringLiteral("sent"), sent);
    object.insert(QStringLiteral("total"), m_total);
    object.insert(QStringLiteral("percent"),
                  m_total > 0 ? int(sent * 100 / m_total) : (state == QLatin1String("done") ? 100 : 0));
    object.insert(QStringLiteral("fileId"), m_resultId);
    object.insert(QStringLiteral("errCode"), errCode);
    object.insert(QStringLiteral("errMsg"), errMsg);
    emit stateChanged(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace DkCore
