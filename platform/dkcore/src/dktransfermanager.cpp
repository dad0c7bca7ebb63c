#include "dktransfermanager.h"

#include "dkapi.h"
#include "dkdownloadtask.h"
#include "dklog.h"
#include "dknetworkproxy.h"
#include "dkservicewatch.h"
#include "dksettings.h"
#include "dkuploadtask.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

namespace DkCore {

DkTransferManager::DkTransferManager() = default;

DkTransferManager::~DkTransferManager() = default;

QNetworkAccessManager* DkTransferManager::network() {
    if (!m_network) { // created here so that they belong to the transfer thread
        m_network = new QNetworkAccessManager(this);
        DkNetworkProxy::install(m_network);
        m_serviceWatch = new DkServiceWatch(m_network, QUrl(DkAllCommon::probeUrl()), this);
        connect(m_serviceWatch, &DkServiceWatch::serviceBack, this, &DkTransferManager::serviceBack);
    }
    return m_network;
}

void DkTransferManager::serviceBack() {
    DkAllCommon::writeLog(QStringLiteral("transfers: the service answers again"));
    for (DkTransferTask* task : tasks()) {
        if (task->isWaiting())
            task->retryNow();
    }
    dropDiscards();
}

void DkTransferManager::stopWatchWhenNothingWaits() {
    for (const DkTransferTask* task : tasks()) {
        if (task->isWaiting())
            return;
    }
    if (m_serviceWatch)
        m_serviceWatch->stop();
}

QString DkTransferManager::newTransferId(const char* kind) {
    quint32 bits[3];
    QRandomGenerator::system()->fillRange(bits);
    QString id = QLatin1String(kind);
    for (const quint32 part : bits)
        id += QStringLiteral("%1").arg(part, 8, 16, QLatin1Char('0'));
    return id;
}

void DkTransferManager::signIn(const QString& userId, const QString& origin, const QString& sessionId) {
    if (userId != m_userId)
        stopAll();
    m_origin = origin;
    m_sessionId = sessionId;
    if (userId == m_userId && !m_userId.isEmpty()) {
        for (DkTransferTask* task : tasks()) {
            task->setSession(origin, sessionId);
            task->retryNow();
        }
        dropDiscards();
        return;
    }
    m_userId = userId;
    m_queue = DkTransferQueue(DkTransferQueue::pathFor(userId));
    loadQueue();
}

void DkTransferManager::signOut() {
    stopAll();
    m_sessionId.clear();
}

void DkTransferManager::loadQueue() {
    QList<QJsonObject> entries;
    m_queue.load(entries, m_discards);
    int resumed = 0;
    for (const QJsonObject& entry : std::as_const(entries)) {
        const QString kind = entry.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("download")) {
            if (DkDownloadTask* task = DkDownloadTask::fromEntry(network(), entry, this)) {
                adopt(task);
                ++resumed;
                continue;
            }
        } else if (kind == QLatin1String("upload")) {
            if (DkUploadTask* task = DkUploadTask::fromEntry(network(), entry, this)) {
                adopt(task);
                ++resumed;
                continue;
            }
        }
        DkAllCommon::writeLog(QStringLiteral("transfers: dropping an unusable queue entry"));
    }
    if (resumed > 0 || !m_discards.isEmpty())
        DkAllCommon::writeLog(
            QStringLiteral("transfers: continuing %1 transfers of user %2").arg(resumed).arg(m_userId));
    saveQueue();
    for (DkDownloadTask* task : std::as_const(m_downloads))
        task->start();
    for (DkUploadTask* task : std::as_const(m_uploads))
        task->start();
    dropDiscards();
}

void DkTransferManager::saveQueue() {
    if (m_queue.path().isEmpty())
        return;
    QList<QJsonObject> entries;
    for (const DkDownloadTask* task : std::as_const(m_downloads))
        entries.append(task->entry());
    for (const DkUploadTask* task : std::as_const(m_uploads))
        entries.append(task->entry());
    m_queue.save(entries, m_discards);
}

void DkTransferManager::dropDiscards() {
    if (m_sessionId.isEmpty())
        return;
    const QStringList discards = m_discards;
    for (const QString& uploadId : discards) {
        QNetworkRequest request =
            DkApi::request(m_origin, QStringLiteral("/api/v1/uploads/") + uploadId, {}, m_sessionId);
        request.setTransferTimeout(30000);
        QNetworkReply* reply = network()->sendCustomRequest(request, "DELETE");
        const QString user = m_userId;
        connect(reply, &QNetworkReply::finished, this, [this, reply, uploadId, user] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Gone either way once the service answered 200 or 404.
            if ((status == 200 || status == 404) && user == m_userId && m_discards.removeAll(uploadId) > 0)
                saveQueue();
        });
    }
}

void DkTransferManager::adopt(DkDownloadTask* task) {
    m_downloads.append(task);
    connect(task, &DkDownloadTask::stateChanged, this, &DkTransferManager::downloadState);
    follow(task, [this, task] { m_downloads.removeAll(task); });
}

void DkTransferManager::adopt(DkUploadTask* task) {
    m_uploads.append(task);
    connect(task, &DkUploadTask::stateChanged, this, &DkTransferManager::uploadState);
    connect(task, &DkUploadTask::discardLater, this, [this](const QString& uploadId) {
        if (!m_discards.contains(uploadId))
            m_discards.append(uploadId);
    });
    follow(task, [this, task] { m_uploads.removeAll(task); });
}

void DkTransferManager::follow(DkTransferTask* task, std::function<void()> forget) {
    task->setSession(m_origin, m_sessionId);
    connect(task, &DkTransferTask::entryChanged, this, &DkTransferManager::saveQueue);
    connect(task, &DkTransferTask::waitingForService, m_serviceWatch, &DkServiceWatch::start);
    connect(task, &DkTransferTask::finished, this, [this, task, forget = std::move(forget)] {
        forget();
        task->deleteLater();
        saveQueue();
        stopWatchWhenNothingWaits();
    });
}

QList<DkTransferTask*> DkTransferManager::tasks() const {
    QList<DkTransferTask*> all(m_downloads.begin(), m_downloads.end());
    all.append(QList<DkTransferTask*>(m_uploads.begin(), m_uploads.end()));
    return all;
}

void DkTransferManager::startDownloads(const QStringList& files, const QString& dir, const QString& userId,
                                       const QString& origin, const QString& sessionId) {
    if (!sessionId.isEmpty() && (userId != m_userId || sessionId != m_sessionId))
        signIn(userId, origin, sessionId);
    for (const QString& record : files) {
        DkDownloadRequest request;
        QString why;
        const bool usable = DkDownloadRequest::parse(record, dir, request, why);
        if (usable && !sessionId.isEmpty()) {
            // One transfer per file and folder: asking again shows the running one.
            bool known = false;
            for (DkDownloadTask* task : std::as_const(m_downloads)) {
                if (task->request().fileId == request.fileId && task->request().saveDir == request.saveDir) {
                    known = true;
                    if (task->isRunning())
                        task->reportAgain();
                    else
                        task->retryNow();
                }
            }
            if (known)
                continue;
        }
        auto* task = new DkDownloadTask(network(), request, newTransferId("d"), this);
        if (!usable)
            task->refuse(QStringLiteral("BadRequest"), why);
        if (usable && !sessionId.isEmpty()) {
            adopt(task);
            saveQueue();
        } else {
            // Never queued: it ends at once.
            task->setSession(origin, sessionId);
            connect(task, &DkDownloadTask::stateChanged, this, &DkTransferManager::downloadState);
            connect(task, &DkDownloadTask::finished, task, &QObject::deleteLater);
        }
        task->start();
    }
}

void DkTransferManager::cancelDownloads(const QStringList& files) {
    for (const QString& record : files) {
        const QJsonObject object = QJsonDocument::fromJson(record.toUtf8()).object();
        const QJsonValue idValue = object.value(QLatin1String("fileId"));
        const QString fileId = idValue.isDouble() ? QString::number(idValue.toInteger()) : idValue.toString();
        const QString folder = object.value(QLatin1String("folder")).toString();
        const QString cleanFolder = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
        const auto downloads = m_downloads;
        for (DkDownloadTask* task : downloads) {
            const DkDownloadRequest& request = task->request();
            // Without a folder every download of the file stops.
            if (request.fileId == fileId && (cleanFolder.isEmpty() || request.saveDir == cleanFolder))
                task->cancel();
        }
    }
}

void DkTransferManager::startUpload(const QString& groupId, const QString& parentId, const QString& path,
                                    bool isDir, const QString& userId, const QString& origin,
                                    const QString& sessionId) {
    if (!sessionId.isEmpty() && (userId != m_userId || sessionId != m_sessionId))
        signIn(userId, origin, sessionId);
    auto* task = new DkUploadTask(network(), newTransferId("u"), groupId, parentId, path, isDir, this);
    if (sessionId.isEmpty()) {
        task->setSession(origin, sessionId);
        connect(task, &DkUploadTask::stateChanged, this, &DkTransferManager::uploadState);
        connect(task, &DkUploadTask::finished, task, &QObject::deleteLater);
    } else {
        adopt(task);
        saveQueue();
    }
    task->start();
}

void DkTransferManager::cancelUploads(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const auto uploads = m_uploads;
    for (DkUploadTask* task : uploads) {
        if (task->path() == clean)
            task->cancel();
    }
}

void DkTransferManager::retryNow() {
    for (DkTransferTask* task : tasks())
        task->retryNow();
    dropDiscards();
}

void DkTransferManager::stopAll() {
    // Written first: the tasks' entries are what a later sign-in continues.
    saveQueue();
    const QList<DkTransferTask*> stopping = tasks();
    m_downloads.clear();
    m_uploads.clear();
    for (DkTransferTask* task : stopping) {
        task->disconnect(this);
        task->pause();
        delete task;
    }
    if (m_serviceWatch)
        m_serviceWatch->stop();
    m_discards.clear();
    m_userId.clear();
    m_queue = DkTransferQueue();
}

void DkTransferManager::shutdown() {
    stopAll();
    delete m_serviceWatch;
    m_serviceWatch = nullptr;
    delete m_network;
    m_network = nullptr;
}

} // namespace DkCore
