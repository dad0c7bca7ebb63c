#include "dkuploadtask.h"

#include "dklog.h"
#include "dktransferrules.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace DkCore {

namespace {

// Upload ids go into a URL path: plain token characters only.
bool isUploadId(const QString& id) {
    if (id.isEmpty() || id.size() > 80)
        return false;
    for (const QChar c : id) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

qint64 mtimeOf(const QFileInfo& info) {
    return info.lastModified().toMSecsSinceEpoch();
}

} // namespace

DkUploadTask::DkUploadTask(QNetworkAccessManager* network, QString transferId, QString groupId,
                           QString parentId, QString path, bool isDir, QObject* parent)
    : DkTransferTask(network, std::move(transferId), parent)
    , m_groupId(std::move(groupId))
    , m_parentId(std::move(parentId))
    , m_path(QDir::cleanPath(path))
    , m_isDir(isDir) {}

DkUploadTask::~DkUploadTask() {
    dropReply();
}

DkUploadTask* DkUploadTask::fromEntry(QNetworkAccessManager* network, const QJsonObject& entry,
                                      QObject* parent) {
    const QString transferId = entry.value(QLatin1String("transferId")).toString();
    const QString path = entry.value(QLatin1String("path")).toString();
    if (transferId.isEmpty() || !QDir::isAbsolutePath(path))
        return nullptr;
    auto* task = new DkUploadTask(network, transferId, DkApi::fieldText(entry, "groupId"),
                                  DkApi::fieldText(entry, "parentId"), path,
                                  entry.value(QLatin1String("isDir")).toBool(), parent);
    task->m_planned = entry.value(QLatin1String("planned")).toBool();
    for (const QJsonValue& value : entry.value(QLatin1String("entries")).toArray()) {
        const QJsonObject e = value.toObject();
        const QString relative = e.value(QLatin1String("relative")).toString();
        if (relative.startsWith(QLatin1Char('/')) ||
            relative.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            delete task;
            return nullptr;
        }
        task->m_entries.append({relative, e.value(QLatin1String("isDir")).toBool(),
                                e.value(QLatin1String("size")).toInteger(),
                                e.value(QLatin1String("mtime")).toInteger()});
        task->m_total += task->m_entries.last().size;
    }
    task->m_index = entry.value(QLatin1String("index")).toInt();
    const QJsonObject folders = entry.value(QLatin1String("folderIds")).toObject();
    for (auto it = folders.begin(); it != folders.end(); ++it)
        task->m_folderIds.insert(it.key(), it.value().toString());
    task->m_uploadId = entry.value(QLatin1String("uploadId")).toString();
    task->m_resultId = entry.value(QLatin1String("resultId")).toString();
    task->m_resultName = entry.value(QLatin1String("resultName")).toString();
    if (task->m_planned &&
        (task->m_entries.isEmpty() || task->m_index < 0 || task->m_index > task->m_entries.size() ||
         (!task->m_uploadId.isEmpty() && !isUploadId(task->m_uploadId)))) {
        delete task;
        return nullptr;
    }
    for (int i = 0; i < task->m_index; ++i)
        task->m_doneBytes += task->m_entries.at(i).size;
    return task;
}

QJsonObject DkUploadTask::entry() const {
    QJsonArray entries;
    for (const Entry& e : m_entries)
        entries.append(QJsonObject{{QStringLiteral("relative"), e.relative},
                                   {QStringLiteral("isDir"), e.isDir},
                                   {QStringLiteral("size"), e.size},
                                   {QStringLiteral("mtime"), e.mtime}});
    QJsonObject folders;
    for (auto it = m_folderIds.begin(); it != m_folderIds.end(); ++it)
        folders.insert(it.key(), it.value());
    QJsonObject object = identity();
    object.insert(QStringLiteral("kind"), QStringLiteral("upload"));
    object.insert(QStringLiteral("planned"), m_planned);
    object.insert(QStringLiteral("entries"), entries);
    object.insert(QStringLiteral("index"), m_index);
    object.insert(QStringLiteral("folderIds"), folders);
    object.insert(QStringLiteral("uploadId"), m_uploadId);
    object.insert(QStringLiteral("resultId"), m_resultId);
    object.insert(QStringLiteral("resultName"), m_resultName);
    return object;
}

QJsonObject DkUploadTask::identity() const {
    QJsonObject object;
    object.insert(QStringLiteral("transferId"), m_transferId);
    object.insert(QStringLiteral("groupId"), m_groupId);
    object.insert(QStringLiteral("parentId"), m_parentId);
    object.insert(QStringLiteral("path"), m_path);
    object.insert(QStringLiteral("isDir"), m_isDir);
    return object;
}

void DkUploadTask::start() {
    if (m_phase == Phase::Ended || m_phase == Phase::Running || m_phase == Phase::Canceling)
        return;
    beginRun();
    m_phase = Phase::Running;
    report(QStringLiteral("start"));
    if (m_sessionId.isEmpty()) {
        fail(QStringLiteral("userNotLogin"), QString());
        return;
    }
    if (!DkApi::isId(m_groupId) || !DkApi::isId(m_parentId)) {
        fail(QStringLiteral("BadRequest"), QStringLiteral("invalid group or folder id"));
        return;
    }
    if (!m_planned) {
        QString why;
        if (!plan(why)) {
            fail(QStringLiteral("ReadError"), why);
            return;
        }
        m_planned = true;
        emit entryChanged();
    }
    next();
}

void DkUploadTask::resume() {
    m_phase = Phase::Running;
    next();
}

void DkUploadTask::pause() {
    if (m_phase == Phase::Ended || m_phase == Phase::Canceling)
        return;
    m_retry.stop();
    dropReply();
    m_phase = Phase::Paused;
}

void DkUploadTask::cancel() {
    if (m_phase == Phase::Ended || m_phase == Phase::Canceling)
        return;
    m_retry.stop();
    dropReply();
    m_phase = Phase::Canceling;
    if (m_uploadId.isEmpty()) {
        end(QStringLiteral("canceled"));
        return;
    }
    if (m_sessionId.isEmpty()) {
        emit discardLater(m_uploadId);
        end(QStringLiteral("canceled"));
        return;
    }
    dropUpload(0);
}

void DkUploadTask::dropUpload(int attempt) {
    sendJson(
        "DELETE", QStringLiteral("/api/v1/uploads/") + m_uploadId, {},
        [this, attempt](const DkApiReply& reply) {
            if (reply.ok() || reply.errCode == QLatin1String("NotFound")) {
                end(QStringLiteral("canceled"));
                return;
            }
            // The service still ends the request that was cut: ask again shortly.
            if (reply.errCode == QLatin1String("InvalidOffset") && attempt < 40) {
                QTimer::singleShot(250, this, [this, attempt] { dropUpload(attempt + 1); });
                return;
            }
            DkAllCommon::writeLog(
                QStringLiteral("upload: dropping the canceled upload failed (%1), later").arg(reply.errCode));
            emit discardLater(m_uploadId);
            end(QStringLiteral("canceled"));
        });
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
    m_entries.append({QString(), m_isDir, m_isDir ? 0 : root.size(), m_isDir ? 0 : mtimeOf(root)});
    if (m_isDir)
        collect(m_path, QString());
    m_total = 0;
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
        m_entries.append({childRelative, child.isDir(), child.isDir() ? 0 : child.size(),
                          child.isDir() ? 0 : mtimeOf(child)});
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

QString DkUploadTask::localPath(const Entry& entry) const {
    return entry.relative.isEmpty() ? m_path : m_path + QLatin1Char('/') + entry.relative;
}

void DkUploadTask::next() {
    if (m_phase != Phase::Running)
        return;
    if (m_index >= m_entries.size()) {
        m_current.clear();
        end(QStringLiteral("done"));
        return;
    }
    const Entry& entry = m_entries.at(m_index);
    m_current = entry.relative.isEmpty() ? nameOf(entry)
                                         : QFileInfo(m_path).fileName() + QLatin1Char('/') + entry.relative;
    if (entry.isDir)
        createFolder(entry);
    else if (!m_uploadId.isEmpty())
        queryUpload(entry);
    else
        createUpload(entry);
}

void DkUploadTask::createFolder(const Entry& entry) {
    QJsonObject body;
    body.insert(QStringLiteral("groupid"), m_groupId);
    body.insert(QStringLiteral("parentid"), parentOf(entry));
    body.insert(QStringLiteral("name"), nameOf(entry));
    // Creating a folder that exists gives the existing one, so this is safe to repeat.
    sendJson("POST", QStringLiteral("/api/v1/folders"), body, [this, entry](const DkApiReply& reply) {
        if (!reply.ok()) {
            failed(reply);
            return;
        }
        const QJsonObject item = reply.data.value(QLatin1String("item")).toObject();
        const QString id = DkApi::fieldText(item, "id");
        if (!DkApi::isId(id)) {
            fail(QLatin1String(DkApi::kBadResponse), QStringLiteral("folder answer without an id"));
            return;
        }
        m_folderIds.insert(entry.relative, id);
        entryDone(entry, item);
    });
}

void DkUploadTask::createUpload(const Entry& entry) {
    QJsonObject body;
    body.insert(QStringLiteral("groupid"), m_groupId);
    body.insert(QStringLiteral("parentid"), parentOf(entry));
    body.insert(QStringLiteral("fname"), nameOf(entry));
    body.insert(QStringLiteral("fsize"), entry.size);
    sendJson("POST", QStringLiteral("/api/v1/uploads"), body, [this, entry](const DkApiReply& reply) {
        if (settled(entry, reply))
            return;
        const QString uploadId = reply.data.value(QLatin1String("uploadId")).toString();
        if (!isUploadId(uploadId)) {
            fail(QLatin1String(DkApi::kBadResponse), QStringLiteral("upload answer without a usable id"));
            return;
        }
        m_uploadId = uploadId;
        emit entryChanged(); // kept before the first byte goes, so a later process continues it
        sendContent(entry, 0);
    });
}

void DkUploadTask::queryUpload(const Entry& entry) {
    sendJson("GET", QStringLiteral("/api/v1/uploads/") + m_uploadId, {},
             [this, entry](const DkApiReply& reply) {
                 if (reply.errCode == QLatin1String("NotFound") && m_restarts < 2) {
                     // The service no longer has it: this file starts over.
                     ++m_restarts;
                     m_uploadId.clear();
                     emit entryChanged();
                     createUpload(entry);
                     return;
                 }
                 if (settled(entry, reply))
                     return;
                 const qint64 received = reply.data.value(QLatin1String("received")).toInteger(-1);
                 if (received < 0 || received > entry.size) {
                     fail(QLatin1String(DkApi::kBadResponse),
                          QStringLiteral("upload state without a usable offset"));
                     return;
                 }
                 sendContent(entry, received);
             });
}

void DkUploadTask::sendContent(const Entry& entry, qint64 offset) {
    const QFileInfo info(localPath(entry));
    m_body = new QFile(localPath(entry), this);
    if (!m_body->open(QIODevice::ReadOnly) || m_body->size() != entry.size || mtimeOf(info) != entry.mtime ||
        !m_body->seek(offset)) {
        const QString why =
            m_body->isOpen() ? QStringLiteral("the file changed while uploading") : m_body->errorString();
        m_body->deleteLater();
        m_body = nullptr;
        fail(QStringLiteral("ReadError"), why);
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("offset"), QString::number(offset));
    QNetworkRequest request =
        DkApi::request(m_origin, QStringLiteral("/api/v1/uploads/") + m_uploadId, query, m_sessionId);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, entry.size - offset);
    request.setTransferTimeout(60000);
    QNetworkReply* reply = m_network->put(request, m_body);
    m_currentSent = offset;
    connect(reply, &QNetworkReply::uploadProgress, this, [this, offset](qint64 sent, qint64 total) {
        // Qt ends every upload, finished or cut, with (0, 0): that is no progress.
        if (sent == 0 && total == 0)
            return;
        m_currentSent = offset + sent;
        if (m_throttle.due())
            report(QStringLiteral("progress"));
    });
    watch(reply, [this, entry](const DkApiReply& answer) {
        if (m_body) {
            m_body->deleteLater();
            m_body = nullptr;
        }
        // What the service says it keeps is what the page sees, whatever left this side.
        const qint64 received = answer.data.value(QLatin1String("received")).toInteger(-1);
        if (received >= 0 && received <= entry.size)
            m_currentSent = received;
        if (!settled(entry, answer))
            transient(QStringLiteral("the service did not receive the whole file"), false);
    });
}

bool DkUploadTask::settled(const Entry& entry, const DkApiReply& reply) {
    if (!reply.ok()) {
        failed(reply);
        return true;
    }
    if (!reply.data.value(QLatin1String("done")).toBool())
        return false;
    entryDone(entry, reply.data.value(QLatin1String("item")).toObject());
    return true;
}

void DkUploadTask::entryDone(const Entry& entry, const QJsonObject& item) {
    m_doneBytes += entry.size;
    m_currentSent = 0;
    m_uploadId.clear();
    m_restarts = 0;
    m_retry.reset();
    if (entry.relative.isEmpty()) {
        m_resultId = DkApi::fieldText(item, "id");
        m_resultName = item.value(QLatin1String("fname")).toString();
    }
    ++m_index;
    emit entryChanged();
    if (entry.size > 0 && (m_throttle.due() || m_doneBytes == m_total))
        report(QStringLiteral("progress"));
    next();
}

void DkUploadTask::failed(const DkApiReply& reply) {
    if (m_phase != Phase::Running)
        return;
    // InvalidOffset: another request still writes, or the service holds other bytes than
    // thought; asking the service again settles both.
    const bool unanswered = reply.errCode == QLatin1String(DkApi::kNetworkError);
    if (unanswered || reply.errCode == QLatin1String("InvalidOffset") ||
        (reply.status > 0 && DkTransferRules::isTransientStatus(reply.status))) {
        QString why = reply.errMsg;
        if (why.isEmpty())
            why =
                reply.status > 0 ? QStringLiteral("HTTP %1").arg(reply.status) : QStringLiteral("no answer");
        if (!unanswered)
            DkAllCommon::writeLog(QStringLiteral("upload: the service answered %1").arg(reply.errCode));
        transient(why, unanswered);
        return;
    }
    if (reply.errCode == QLatin1String("userNotLogin"))
        waitForSignIn(reply.errMsg);
    else
        fail(reply.errCode, reply.errMsg);
}

void DkUploadTask::sendJson(const QByteArray& verb, const QString& path, const QJsonObject& body,
                            ReplyHandler handler) {
    QNetworkRequest request = DkApi::request(m_origin, path, {}, m_sessionId);
    request.setTransferTimeout(30000);
    const QByteArray payload =
        verb == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    watch(m_network->sendCustomRequest(request, verb, payload), std::move(handler));
}

void DkUploadTask::watch(QNetworkReply* reply, ReplyHandler handler) {
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, handler = std::move(handler)] {
        m_reply = nullptr;
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        DkApiReply answer;
        if (!status.isValid() || reply->error() == QNetworkReply::ProxyAuthenticationRequiredError) {
            answer = DkApi::transportFailure(reply->error(), reply->errorString());
        } else {
            answer = DkApi::parse(status.toInt(), reply->readAll());
        }
        handler(answer);
    });
}

void DkUploadTask::fail(const QString& errCode, const QString& errMsg) {
    if (m_phase == Phase::Ended)
        return;
    DkAllCommon::writeLog(QStringLiteral("%1 failed: %2 %3").arg(logName(), errCode, errMsg));
    if (!m_uploadId.isEmpty()) {
        emit discardLater(m_uploadId); // its bytes are of no use any more
        m_uploadId.clear();
    }
    end(QStringLiteral("failed"), errCode, errMsg);
}

void DkUploadTask::report(const QString& state, const QString& errCode, const QString& errMsg,
                          bool retrying) {
    const qint64 sent = m_doneBytes + m_currentSent;
    QJsonObject object = identity();
    object.insert(QStringLiteral("type"), QStringLiteral("upload"));
    object.insert(QStringLiteral("fileName"),
                  m_resultName.isEmpty() ? QFileInfo(m_path).fileName() : m_resultName);
    object.insert(QStringLiteral("current"), m_current);
    object.insert(QStringLiteral("sent"), sent);
    object.insert(QStringLiteral("total"), m_total);
    object.insert(QStringLiteral("percent"),
                  m_total > 0 ? int(sent * 100 / m_total) : (state == QLatin1String("done") ? 100 : 0));
    object.insert(QStringLiteral("fileId"), m_resultId);
    emit stateChanged(
        DkTransferRules::stateText(object, state, errCode, errMsg, retrying, m_retry.retryAt()));
}

void DkUploadTask::dropReply() {
    abandon(m_reply);
    if (m_body) {
        m_body->deleteLater();
        m_body = nullptr;
    }
}

} // namespace DkCore
