#include "dktransferrouter.h"

#include "dkcoreloader.h"
#include "dklog.h"
#include "idkcoreserver.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString downloadKey(const QString& fileId, const QString& folder) {
    return fileId + u'\n' + QDir::cleanPath(folder);
}

QString uploadKey(const QString& path, const QString& groupId, const QString& parentId) {
    return QDir::cleanPath(path) + u'\n' + groupId + u'\n' + parentId;
}

QJsonObject objectOf(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QString text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

bool isFinal(const QString& state) {
    return state == QLatin1String("done") || state == QLatin1String("failed") ||
           state == QLatin1String("canceled");
}

DkCore::IDkCoreServer* core(QObject* receiver) {
    DkCore::IDkCoreServer* server = DkCore::DkCoreLoader::instance().getDkCoreServer();
    // Set every time: a DkCore started again knows no receiver.
    if (server)
        server->setTransferReceiver(receiver);
    return server;
}

} // namespace

DkTransferRouter* DkTransferRouter::instance() {
    static auto* router = new DkTransferRouter;
    return router;
}

void DkTransferRouter::trackDownloads(QObject* view, const QStringList& fileInfos, const QString& folder) {
    for (const QString& info : fileInfos) {
        const QString fileId = text(objectOf(info), "fileId");
        if (!fileId.isEmpty())
            m_downloads.insert(downloadKey(fileId, folder), view);
    }
}

void DkTransferRouter::trackUpload(QObject* view, const QString& groupId, const QString& parentId,
                                   const QString& path) {
    m_uploads.insert(uploadKey(path, groupId, parentId), view);
}

void DkTransferRouter::downloadFiles(QObject* view, const QStringList& fileInfos, const QString& folder) {
    DkCore::IDkCoreServer* server = core(this);
    if (!server) {
        DkAllCommon::writeLog(QStringLiteral("downloadFiles: no DkCore"));
        return;
    }
    trackDownloads(view, fileInfos, folder);
    server->downloadFiles(fileInfos, folder);
}

void DkTransferRouter::cancelDownloads(const QStringList& fileInfos) {
    if (DkCore::IDkCoreServer* server = core(this))
        server->cancelDownloads(fileInfos);
}

void DkTransferRouter::uploadFile(QObject* view, const QString& groupId, const QString& parentId,
                                  const QString& fileId, const QString& path, bool isDir) {
    DkCore::IDkCoreServer* server = core(this);
    if (!server) {
        DkAllCommon::writeLog(QStringLiteral("uploadFile: no DkCore"));
        return;
    }
    trackUpload(view, groupId, parentId, path);
    server->uploadFile(groupId, parentId, fileId, path, isDir);
}

void DkTransferRouter::recePushDownloadState(const QString& json) {
    const QJsonObject state = objectOf(json);
    deliver(m_downloads, downloadKey(text(state, "fileId"), text(state, "saveDir")), text(state, "state"),
            "recePushDownloadState", json);
}

void DkTransferRouter::recePushUploadState(const QString& json) {
    const QJsonObject state = objectOf(json);
    deliver(m_uploads, uploadKey(text(state, "path"), text(state, "groupId"), text(state, "parentId")),
            text(state, "state"), "recePushUploadState", json);
}

void DkTransferRouter::deliver(QHash<QString, QPointer<QObject>>& routes, const QString& key,
                               const QString& state, const char* slot, const QString& json) {
    QPointer<QObject> view;
    const auto it = routes.find(key);
    if (it != routes.end()) {
        view = it.value();
        if (!view || isFinal(state))
            routes.erase(it);
    }
    if (!view)
        view = m_homeView;
    if (view)
        QMetaObject::invokeMethod(view, slot, Qt::DirectConnection, Q_ARG(QString, json));
}
