#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QNetworkAccessManager;

namespace DkCore {

class DkDownloadTask;
class DkUploadTask;

/**
 * Runs every transfer on its own thread (the one it was moved to), with one network
 * access manager. Its slots are called queued; state texts leave through the signals.
 */
class DkTransferManager final : public QObject {
    Q_OBJECT
public:
    DkTransferManager();
    ~DkTransferManager() override;

public slots:
    void startDownloads(const QStringList& files, const QString& dir, const QString& origin,
                        const QString& sessionId);
    void cancelDownloads(const QStringList& files);
    void startUpload(const QString& groupId, const QString& parentId, const QString& path, bool isDir,
                     const QString& origin, const QString& sessionId);
    /** Stops everything (partial downloads are removed); called before the thread ends. */
    void shutdown();

signals:
    void downloadState(const QString& json);
    void uploadState(const QString& json);

private:
    QNetworkAccessManager* network();

    QNetworkAccessManager* m_network = nullptr;
    QList<DkDownloadTask*> m_downloads;
    QList<DkUploadTask*> m_uploads;
};

} // namespace DkCore
