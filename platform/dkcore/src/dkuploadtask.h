#pragma once

#include "dkapi.h"
#include "dkprogressthrottle.h"

#include <QElapsedTimer>
#include <QHash>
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
 * what it holds. States go out as JSON texts through stateChanged; the last one is
 * "done" or "failed".
 */
class DkUploadTask final : public QObject {
    Q_OBJECT
public:
    DkUploadTask(QNetworkAccessManager* network, QString origin, QString sessionId, QString groupId,
                 QString parentId, QString path, bool isDir, QObject* parent = nullptr);
    ~DkUploadTask() override;

    void start();

signals:
    void stateChanged(const QString& json);
    void finished();

private:
    struct Entry {
        QString relative; // path below the upload's root, "" for the root itself
        bool isDir = false;
        qint64 size = 0;
    };
    using ReplyHandler = std::function<void(const DkApiReply&)>;

    bool plan(QString& why);
    void collect(const QString& dir, const QString& relative);
    void next();
    void createFolder(const Entry& entry);
    void uploadFile(const Entry& entry);
    void sendContent(const Entry& entry, const QString& uploadId);
    void entryDone(const Entry& entry, const QJsonObject& item);
    QString parentOf(const Entry& entry) const;
    QString nameOf(const Entry& entry) const;
    void sendJson(const QByteArray& verb, const QString& path, const QJsonObject& body, ReplyHandler handler);
    void watch(QNetworkReply* reply, ReplyHandler handler);
    void fail(const QString& errCode, const QString& errMsg);
    void report(const QString& state, const QString& errCode = {}, const QString& errMsg = {});

    QNetworkAccessManager* m_network = nullptr;
    QString m_origin;
    QString m_sessionId;
    QString m_groupId;
    QString m_parentId;
    QString m_path;
    bool m_isDir = false;

    QVector<Entry> m_entries;
    int m_index = 0;
    QHash<QString, QString> m_folderIds; // relative folder path -> id on the service
    qint64 m_total = 0;
    qint64 m_doneBytes = 0;
    qint64 m_currentSent = 0;
    QString m_current;
    QString m_resultId;
    QString m_resultName;
    QNetworkReply* m_reply = nullptr;
    QFile* m_body = nullptr;
    bool m_ended = false;
    QElapsedTimer m_clock;
    DkProgressThrottle m_throttle;
};

} // namespace DkCore
