#pragma once

#include "dktransferqueue.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class QNetworkAccessManager;

namespace DkCore {

class DkDownloadTask;
class DkServiceWatch;
class DkTransferTask;
class DkUploadTask;

/**
 * Runs every transfer on its own thread (the one it was moved to), with one network
 * access manager, and keeps the unfinished ones of the signed-in user in that user's
 * DkTransferQueue: whatever runs when the process ends, crashes or loses the session
 * continues at the next sign-in of the same user, from where it stopped. While a transfer
 * waits after the service did not answer, DkServiceWatch asks whether the service is back
 * and the waiting transfers try again as soon as it is. Its slots are
 * called queued; state texts leave through the signals.
 */
class DkTransferManager final : public QObject {
    Q_OBJECT
public:
    DkTransferManager();
    ~DkTransferManager() override;

public slots:
    /** userId signed in: its queued transfers continue (the ones already here get the new session). */
    void signIn(const QString& userId, const QString& origin, const QString& sessionId);
    /** The session ended: transfers stop and stay queued for the user's next sign-in. */
    void signOut();
    void startDownloads(const QStringList& files, const QString& dir, const QString& userId,
                        const QString& origin, const QString& sessionId);
    void cancelDownloads(const QStringList& files);
    void startUpload(const QString& groupId, const QString& parentId, const QString& path, bool isDir,
                     const QString& userId, const QString& origin, const QString& sessionId);
    /** Cancels the uploads of path (as given to startUpload). */
    void cancelUploads(const QString& path);
    /** Transfers waiting for a retry try again now (the network came back). */
    void retryNow();
    /** Stops everything and keeps it queued; called before the thread ends. */
    void shutdown();

signals:
    void downloadState(const QString& json);
    void uploadState(const QString& json);

private:
    QNetworkAccessManager* network();
    void adopt(DkDownloadTask* task);
    void adopt(DkUploadTask* task);
    /** Queued task's signals the manager follows; forget takes it out of its list when it ends. */
    void follow(DkTransferTask* task, std::function<void()> forget);
    /** The queued downloads, then the queued uploads, as they are now. */
    QList<DkTransferTask*> tasks() const;
    void loadQueue();
    void saveQueue();
    void dropDiscards();
    /** Waiting transfers try again now: the service answered the watch. */
    void serviceBack();
    void stopWatchWhenNothingWaits();
    void stopAll();
    static QString newTransferId(const char* kind);

    QNetworkAccessManager* m_network = nullptr;
    DkServiceWatch* m_serviceWatch = nullptr; // made with m_network
    QString m_userId;
    QString m_origin;
    QString m_sessionId;
    DkTransferQueue m_queue;
    QStringList m_discards; // unfinished uploads to drop on the service
    QList<DkDownloadTask*> m_downloads;
    QList<DkUploadTask*> m_uploads;
};

} // namespace DkCore
