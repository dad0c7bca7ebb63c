#pragma once

#include "dkdownloadrequest.h"
#include "dkprogressthrottle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

namespace DkCore {

/**
 * One file download: streams the content into a hidden temporary file in the target
 * folder and moves it to its final name once the byte count matches what the service
 * announced. Every way out other than "done" removes the temporary file. States go out
 * as JSON texts through stateChanged; the last one is "done", "failed" or "canceled".
 */
class DkDownloadTask final : public QObject {
    Q_OBJECT
public:
    DkDownloadTask(QNetworkAccessManager* network, DkDownloadRequest request, QString origin,
                   QString sessionId, QObject* parent = nullptr);
    ~DkDownloadTask() override;

    const DkDownloadRequest& request() const { return m_request; }

    void start();
    void cancel();
    /** Makes start() report the request as failed with errCode instead of fetching it. */
    void refuse(const QString& errCode, const QString& why);

signals:
    void stateChanged(const QString& json);
    void finished();

private:
    static constexpr qint64 kReadBuffer = 1024 * 1024;

    void onMetaData();
    void onReadyRead();
    void onFinished();
    void fail(const QString& errCode, const QString& errMsg);
    void end(const QString& state, const QString& errCode = {}, const QString& errMsg = {});
    void report(const QString& state, const QString& errCode = {}, const QString& errMsg = {});
    bool openTemporary();
    void dropTemporary();

    QNetworkAccessManager* m_network = nullptr;
    DkDownloadRequest m_request;
    QString m_origin;
    QString m_sessionId;
    QNetworkReply* m_reply = nullptr;
    QFile m_file;
    QString m_savePath;
    qint64 m_received = 0;
    qint64 m_total = -1;
    bool m_statusChecked = false;
    bool m_reportedAll = false;
    bool m_ended = false;
    bool m_canceled = false;
    QString m_writeError;
    QString m_refusalCode;
    QString m_refusal;
    QElapsedTimer m_clock;
    DkProgressThrottle m_throttle;
};

} // namespace DkCore
