#pragma once

#include "dkapi.h"
#include "dkprogressthrottle.h"
#include "dktransferretry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QVector>
#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace DkCore {

/**
 * One uploadFile() call: a single file, or a folder with everything below it (symbolic
 * links are skipped), sent depth-first so that every folder exists on the service before
 * what it holds.
 *
 * An upload resumes: the service's upload id of the file in transfer is kept in entry(),
 * and after a failure, a pause or in a later process the upload asks the service how many
 * bytes it accepted and sends the rest from there. Transient failures are tried again
 * with back-off and reported as downloads are (DkDownloadTask); "sent" is what the service
 * said it accepted whenever it said so (a failed piece, a continued upload), in between what
 * has left for it. A local file that changed since the
 * upload began ends it with "ReadError". cancel() stops it and drops the unfinished
 * upload on the service (files of a folder that were complete stay); when the service
 * cannot be reached the upload id goes out through discardLater() to be dropped later.
 *
 * States go out as JSON texts through stateChanged; finished() comes just before the last
 * one ("done", "failed" without "retrying", "canceled"), so that a transfer is out of the
 * queue by the time its end is reported.
 */
class DkUploadTask final : public QObject {
    Q_OBJECT
public:
    DkUploadTask(QNetworkAccessManager* network, QString transferId, QString groupId, QString parentId,
                 QString path, bool isDir, QObject* parent = nullptr);
    ~DkUploadTask() override;

    /** A task continuing a queue entry written by entry(); null when the entry is unusable. */
    static DkUploadTask* fromEntry(QNetworkAccessManager* network, const QJsonObject& entry,
                                   QObject* parent = nullptr);
    /** What a later process needs to continue this upload (no session). */
    QJsonObject entry() const;

    const QString& transferId() const { return m_transferId; }
    const QString& path() const { return m_path; }
    /** Waiting for its next attempt after a transient failure. */
    bool isWaiting() const { return m_phase == Phase::Waiting; }

    void setSession(const QString& origin, const QString& sessionId);
    /** Starts, or continues a paused or waiting task; reports "start". */
    void start();
    void retryNow();
    void pause();
    void cancel();

signals:
    void stateChanged(const QString& json);
    void entryChanged();
    /** An unfinished upload of the service that this task could not drop itself. */
    void discardLater(const QString& uploadId);
    /** A transient failure without an answer of the service: it may be gone until further notice. */
    void waitingForService();
    void finished();

private:
    enum class Phase { Idle, Running, Waiting, Paused, Canceling, Ended };
    struct Entry {
        QString relative; // path below the upload's root, "" for the root itself
        bool isDir = false;
        qint64 size = 0;
        qint64 mtime = 0; // ms since the epoch, to notice a file that changed
    };
    using ReplyHandler = std::function<void(const DkApiReply&)>;

    /** What names the upload, in its queue entry and in each of its states. */
    QJsonObject identity() const;
    bool plan(QString& why);
    void collect(const QString& dir, const QString& relative);
    void next();
    void createFolder(const Entry& entry);
    void createUpload(const Entry& entry);
    void queryUpload(const Entry& entry);
    void sendContent(const Entry& entry, qint64 offset);
    void entryDone(const Entry& entry, const QJsonObject& item);
    void dropUpload(int attempt);
    void failed(const DkApiReply& reply);
    QString parentOf(const Entry& entry) const;
    QString nameOf(const Entry& entry) const;
    QString localPath(const Entry& entry) const;
    void sendJson(const QByteArray& verb, const QString& path, const QJsonObject& body, ReplyHandler handler);
    void watch(QNetworkReply* reply, ReplyHandler handler);
    void transient(const QString& why, bool unanswered);
    void fail(const QString& errCode, const QString& errMsg);
    void end(const QString& state, const QString& errCode = {}, const QString& errMsg = {});
    void report(const QString& state, const QString& errCode = {}, const QString& errMsg = {},
                bool retrying = false);
    void dropReply();

    QNetworkAccessManager* m_network = nullptr;
    QString m_transferId;
    QString m_origin;
    QString m_sessionId;
    QString m_groupId;
    QString m_parentId;
    QString m_path;
    bool m_isDir = false;

    bool m_planned = false;
    QVector<Entry> m_entries;
    int m_index = 0;
    QHash<QString, QString> m_folderIds; // relative folder path -> id on the service
    QString m_uploadId;                  // the service's upload of the file in transfer
    int m_restarts = 0;                  // uploads of the current file the service lost
    qint64 m_total = 0;
    qint64 m_doneBytes = 0;
    qint64 m_currentSent = 0;
    QString m_current;
    QString m_resultId;
    QString m_resultName;
    Phase m_phase = Phase::Idle;
    QNetworkReply* m_reply = nullptr;
    QFile* m_body = nullptr;
    DkTransferRetry m_retry;
    QElapsedTimer m_clock;
    DkProgressThrottle m_throttle;
};

} // namespace DkCore
