#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

/**
 * Sends each transfer's state texts to the view that started it. DkCore has one receiver
 * for all transfer states; this object is that receiver, and it remembers which view asked
 * for which download (file id and target folder) and which upload (path, group and
 * parent folder). A view receives them in its recePushDownloadState / recePushUploadState
 * slots, called by name. States of transfers no view of this process started (DkCore
 * continues a user's transfers from an earlier run at the next sign-in), or whose view has
 * gone, go to the home view, whose page lists every transfer; without a home view they are
 * dropped. A route ends with its transfer's final state ("done", "canceled", or "failed"
 * without "retrying"). GUI thread only.
 */
class DkTransferRouter final : public QObject {
    Q_OBJECT

public:
    static DkTransferRouter* instance();

    /** Remembers the files for view and asks DkCore to download them into folder. */
    void downloadFiles(QObject* view, const QStringList& fileInfos, const QString& folder);
    void cancelDownloads(const QStringList& fileInfos);
    void cancelUpload(const QString& path);
    /** Remembers the upload for view and asks DkCore to start it. */
    void uploadFile(QObject* view, const QString& groupId, const QString& parentId, const QString& fileId,
                    const QString& path, bool isDir);

    /** The routing alone, without DkCore: what downloadFiles and uploadFile remember. */
    void trackDownloads(QObject* view, const QStringList& fileInfos, const QString& folder);
    void trackUpload(QObject* view, const QString& groupId, const QString& parentId, const QString& path);
    int trackedCount() const { return m_downloads.size() + m_uploads.size(); }
    /** The view that hears the states nobody else does (the home tab's); null for none. */
    void setHomeView(QObject* view);

    /**
     * For a page that has just registered its listener: view hears at once the latest
     * state of each transfer of this session that it would hear next (its own, and for
     * the home view those of nobody else), finished ones included, in the order they began.
     */
    void replayDownloads(QObject* view);
    void replayUploads(QObject* view);
    /** The replay alone, from the given state texts; type is "download" or "upload". */
    void replay(QObject* view, const char* type, const QStringList& states);

signals:
    /** Every state text heard from DkCore, before it goes to its view. */
    void sendTransferState(const QString& json);

public slots:
    void recePushDownloadState(const QString& json);
    void recePushUploadState(const QString& json);

private:
    DkTransferRouter() = default;
    void deliver(QHash<QString, QPointer<QObject>>& routes, const QString& key, bool final, const char* slot,
                 const QString& json);

    QHash<QString, QPointer<QObject>> m_downloads;
    QHash<QString, QPointer<QObject>> m_uploads;
    QPointer<QObject> m_homeView;
};
