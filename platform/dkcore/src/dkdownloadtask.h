#pragma once

#include "dkdownloadrequest.h"
#include "dkpartialfile.h"
#include "dktransfertask.h"

#include <QJsonObject>

class QNetworkReply;

namespace DkCore {

/**
 * One file download into a hidden partial file in the target folder, named after the
 * file (DkTransferRules::partialFileName), which becomes the file under its final
 * name only once the byte count matches what the service announced.
 *
 * A download resumes: a partial file whose validator (the service's ETag) is known is
 * continued with "Range" and "If-Range"; a service that answers with the whole file
 * (the file changed) starts it over. Transient failures (no answer, 5xx, 408, 429) are
 * tried again as DkTransferTask says. pause() keeps the partial file; cancel() and every
 * final failure remove it.
 */
class DkDownloadTask final : public DkTransferTask {
    Q_OBJECT
public:
    DkDownloadTask(QNetworkAccessManager* network, DkDownloadRequest request, QString transferId,
                   QObject* parent = nullptr);
    ~DkDownloadTask() override;

    /** A task continuing a queue entry written by entry(); null when the entry is unusable. */
    static DkDownloadTask* fromEntry(QNetworkAccessManager* network, const QJsonObject& entry,
                                     QObject* parent = nullptr);
    /** What a later process needs to continue this download (no session). */
    QJsonObject entry() const;

    const DkDownloadRequest& request() const { return m_request; }
    const QString& partialPath() const { return m_partial.path(); }
    bool isRunning() const { return m_phase == Phase::Running; }

    void start() override;
    void pause() override;
    void cancel();
    /** Makes start() report the request as failed with errCode instead of fetching it. */
    void refuse(const QString& errCode, const QString& why);
    /** Reports the current state again (for a transfer asked for once more). */
    void reportAgain();

private:
    static constexpr qint64 kReadBuffer = 1024 * 1024;

    QString logName() const override;
    void resume() override { fetch(); }

    /** What names the download, in its queue entry and in each of its states. */
    QJsonObject identity() const;
    void fetch();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    bool openPartial();
    bool restartFromZero();
    void complete();
    void fail(const QString& errCode, const QString& errMsg);
    void ending(const QString& state) override;
    void report(const QString& state, const QString& errCode = {}, const QString& errMsg = {},
                bool retrying = false) override;
    void dropPartial();

    DkDownloadRequest m_request;
    DkPartialFile m_partial;
    QString m_etag; // the validator of the partial file's bytes, empty: none yet
    QNetworkReply* m_reply = nullptr;
    QString m_savePath;
    qint64 m_received = 0; // bytes in the partial file
    qint64 m_total = -1;
    qint64 m_fetched = 0; // bytes of this run, for the speed
    bool m_statusChecked = false;
    bool m_badRange = false;
    bool m_rangeRefused = false; // once per run the whole file is fetched at once
    bool m_reportedAll = false;
    QString m_lastState;
    QString m_writeError;
    QString m_refusalCode;
    QString m_refusal;
};

} // namespace DkCore
