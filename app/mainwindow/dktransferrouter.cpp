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

// A "failed" that is still retrying is not the end: the transfer reports again.
bool isFinal(const QJsonObject& state) {
    const QString name = text(state, "state");
    return name == QLatin1String("done") || name == QLatin1String("canceled") ||
           (name == QLatin1String("failed") && !state.value(QLatin1String("retrying")).toBool());
}

QString routeKey(const QJsonObject& state) {
    return text(state, "type") == QLatin1String("upload")
               ? uploadKey(text(state, "path"), text(state, "groupId"), text(state, "parentId"))
               : downloadKey(text(state, "fileId"), text(state, "saveDir"));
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

void DkTransferRouter::cancelUpload(const QString& path) {
    if (DkCore::IDkCoreServer* server = core(this))
        server->cancelUpload(path);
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

void DkTransferRouter::setHomeView(QObject* view) {
    m_homeView = view;
    // Heard from now on, so that a transfer continued from an earlier run is known when its page asks.
    core(this);
}

void DkTransferRouter::recePushDownloadState(const QString& json) {
    emit sendTransferState(json);
    const QJsonObject state = objectOf(json);
    deliver(m_downloads, routeKey(state), isFinal(state), "recePushDownloadState", json);
}

void DkTransferRouter::recePushUploadState(const QString& json) {
    emit sendTransferState(json);
    const QJsonObject state = objectOf(json);
    deliver(m_uploads, routeKey(state), isFinal(state), "recePushUploadState", json);
}

void DkTransferRouter::deliver(QHash<QString, QPointer<QObject>>& routes, const QString& key, bool final,
                               const char* slot, const QString& json) {
    QPointer<QObject> view;
    const auto it = routes.find(key);
    if (it != routes.end()) {
        view = it.value();
        if (!view || final)
            routes.erase(it);
    }
    if (!view)
        view = m_homeView;
    if (view)
        QMetaObject::invokeMethod(view, slot, Qt::DirectConnection, Q_ARG(QString, json));
}

void DkTransferRouter::replayDownloads(QObject* view) {
    if (DkCore::IDkCoreServer* server = core(this))
        replay(view, "download", server->transferStates());
}

void DkTransferRouter::replayUploads(QObject* view) {
    if (DkCore::IDkCoreServer* server = core(this))
        replay(view, "upload", server->transferStates());
}

void DkTransferRouter::replay(QObject* view, const char* type, const QStringList& states) {
    if (!view)
        return;
    const bool downloads = qstrcmp(type, "download") == 0;
    const QHash<QString, QPointer<QObject>>& routes = downloads ? m_downloads : m_uploads;
    for (const QString& json : states) {
        const QJsonObject state = objectOf(json);
        if (text(state, "type") != QLatin1String(type))
            continue;
        // The view that hears the transfer's next state is the one that hears its past.
        QObject* owner = routes.value(routeKey(state)).data();
        if (!owner)
            owner = m_homeView.data();
        if (owner == view)
            QMetaObject::invokeMethod(view, downloads ? "recePushDownloadState" : "recePushUploadState",
                                      Qt::DirectConnection, Q_ARG(QString, json));
    }
}
