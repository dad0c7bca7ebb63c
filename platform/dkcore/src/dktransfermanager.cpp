#include "dktransfermanager.h"

#include "dkdownloadtask.h"
#include "dklog.h"
#include "dkuploadtask.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

namespace DkCore {

DkTransferManager::DkTransferManager() = default;

DkTransferManager::~DkTransferManager() = default;

QNetworkAccessManager* DkTransferManager::network() {
    if (!m_network) // created here so that it belongs to the transfer thread
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

void DkTransferManager::startDownloads(const QStringList& files, const QString& dir, const QString& origin,
                                       const QString& sessionId) {
    for (const QString& record : files) {
        DkDownloadRequest request;
        QString why;
        const bool usable = DkDownloadRequest::parse(record, dir, request, why);
        auto* task = new DkDownloadTask(network(), request, origin, sessionId, this);
        if (!usable)
            task->refuse(QStringLiteral("BadRequest"), why);
        m_downloads.append(task);
        connect(task, &DkDownloadTask::stateChanged, this, &DkTransferManager::downloadState);
        connect(task, &DkDownloadTask::finished, this, [this, task] {
            m_downloads.removeAll(task);
            task->deleteLater();
        });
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
                                    bool isDir, const QString& origin, const QString& sessionId) {
    auto* task = new DkUploadTask(network(), origin, sessionId, groupId, parentId, path, isDir, this);
    m_uploads.append(task);
    connect(task, &DkUploadTask::stateChanged, this, &DkTransferManager::uploadState);
    connect(task, &DkUploadTask::finished, this, [this, task] {
        m_uploads.removeAll(task);
        task->deleteLater();
    });
    task->start();
}

void DkTransferManager::shutdown() {
    qDeleteAll(m_downloads);
    m_downloads.clear();
    qDeleteAll(m_uploads);
    m_uploads.clear();
    delete m_network;
    m_network = nullptr;
}

} // namespace DkCore
