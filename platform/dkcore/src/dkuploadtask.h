#pragma once

#include "dkapi.h"
#include "dktransfertask.h"

#include <QHash>
#include <QJsonObject>
#include <QVector>
#include <functional>

class QFile;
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
 * as DkTransferTask says; "sent" is what the service
 * said it accepted whenever it said so (a failed piece, a continued upload), in between what
 * has left for it. A local file that changed since the
 * upload began ends it with "ReadError". cancel() stops it and drops the unfinished
 * upload on the service (files of a folder that were complete stay); when the service
 * cannot be reached the upload id goes out through discardLater() to be dropped later.
 */
class DkUploadTask final : public DkTransferTask {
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

    const QString& path() const { return m_path; }

    void start() override;
    void pause() override;
    void cancel();

signals:
    /** An unfinished upload of the service that this task could not drop itself. */
    void discardLater(const QString& uploadId);

private:
    struct Entry {
        QString relative; // path below the upload's root, "" for the root itself
        bool isDir = false;
        qint64 size = 0;
        qint64 mtime = 0; // ms since the epoch, to notice a file that changed
    };
    using ReplyHandler = std::function<void(const DkApiReply&)>;

    QString logName() const override { return QStringLiteral("upload"); }
    void resume() override;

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
    /** An answer that failed, or that says the file is on the service, ends this file's step: true then. */
    bool settled(const Entry& entry, const DkApiReply& reply);
    void dropUpload(int attempt);
    void failed(const DkApiReply& reply);
    QString parentOf(const Entry& entry) const;
    QString nameOf(const Entry& entry) const;
    QString localPath(const Entry& entry) const;
    void sendJson(const QByteArray& verb, const QString& path, const QJsonObject& body, ReplyHandler handler);
    void watch(QNetworkReply* reply, ReplyHandler handler);
    void fail(const QString& errCode, const QString& errMsg);
    void report(const QString& state, const QString& errCode = {}, const QString& errMsg = {},
                bool retrying = false) override;
    void dropReply();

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
    QNetworkReply* m_reply = nullptr;
    QFile* m_body = nullptr;
};

} // namespace DkCore
