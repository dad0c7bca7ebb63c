#pragma once

#include "dkdownloadrequest.h"
#include "dkpartialfile.h"
#include "dkprogressthrottle.h"
#include "dktransferretry.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>

class QNetworkAccessManager;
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
 * tried again with back-off for as long as the task lives; after
 * DkTransferRules::kReportAfterFailures of them in a row the page hears "failed" with
 * "retrying": true and the time of the next attempt in "retryAt" (ms since the epoch),
 * and again at every failure after. An ended session ("userNotLogin") is reported the same way and
 * waits for the next sign-in. pause() stops without a report and keeps the partial
 * file; cancel() and every final failure remove it.
 *
 * States go out as JSON texts through stateChanged; finished() comes just before the last
 * one ("done", "failed" without "retrying", "canceled"), so that a transfer is out of the
 * queue by the time its end is reported.
 */
class DkDownloadTask final : public QObject {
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
    const QString& transferId() const { return m_transferId; }
    const QString& partialPath() const { return m_partial.path(); }
    bool isRunning() const { return m_phase == Phase::Running; }
    /** Waiting for its next attempt after a transient failure. */
    bool isWaiting() const { return m_phase == Phase::Waiting; }

    /** Origin and session for the requests from now on. */
    void setSession(const QString& origin, const QString& sessionId);

    /** Starts, or continues a paused or waiting task; reports "start". */
    void start();
    /** A waiting task tries again now. */
    void retryNow();
    void pause();
    void cancel();
    /** Makes start() report the request as failed with errCode instead of fetching it. */
    void refuse(const QString& errCode, const QString& why);
    /** Reports the current state again (for a transfer asked for once more). */
    void reportAgain();

signals:
    void stateChanged(const QString& json);
    /** What entry() returns changed; the queue should be written. */
    void entryChanged();
    /** A transient failure without an answer of the service: it may be gone until further notice. */
    void waitingForService();
    void finished();

private:
    enum class Phase { Idle, Running, Waiting, Paused, Ended };
    static constexpr qint64 kReadBuffer = 1024 * 1024;

    /** What names the download, in its queue entry and in each of its states. */
    QJsonObject identity() const;
    void fetch();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    bool openPartial();
    bool restartFromZero();
    void complete();
    void transient(const QString& why, bool unanswered);
    void waitForSignIn(const QString& errMsg);
    void fail(const QString& errCode, const QString& errMsg);
    void end(const QString& state, const QString& errCode = {}, const QString& errMsg = {});
    void report(const QString& state, const QString& errCode = {}, const QString& errMsg = {},
                bool retrying = false);
    void dropReply();
    void dropPartial();

    QNetworkAccessManager* m_network = nullptr;
    DkDownloadRequest m_request;
    QString m_transferId;
    QString m_origin;
    QString m_sessionId;
    DkPartialFile m_partial;
    QString m_etag; // the validator of the partial file's bytes, empty: none yet
    QNetworkReply* m_reply = nullptr;
    QString m_savePath;
    Phase m_phase = Phase::Idle;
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
    DkTransferRetry m_retry;
    QElapsedTimer m_clock;
    DkProgressThrottle m_throttle;
};

} // namespace DkCore
