#pragma once

#include "dkprogressthrottle.h"
#include "dktransferretry.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace DkCore {

/**
 * What a download (DkDownloadTask) and an upload (DkUploadTask) do alike: the session they
 * send with, their phase, the back-off after transient failures, the wait for the next
 * sign-in, and the clock and throttle of their progress reports.
 *
 * A transient failure is tried again with back-off for as long as the task lives; after
 * DkTransferRules::kReportAfterFailures of them in a row the page hears "failed" with
 * "retrying": true and the time of the next attempt in "retryAt" (ms since the epoch), and
 * again at every failure after. An ended session ("userNotLogin") is reported the same way
 * and waits for the next sign-in.
 *
 * States go out as JSON texts through stateChanged; finished() comes just before the last
 * one ("done", "failed" without "retrying", "canceled"), so that a transfer is out of the
 * queue by the time its end is reported.
 */
class DkTransferTask : public QObject {
    Q_OBJECT
public:
    const QString& transferId() const { return m_transferId; }
    /** Waiting for its next attempt after a transient failure. */
    bool isWaiting() const { return m_phase == Phase::Waiting; }

    /** Origin and session for the requests from now on. */
    void setSession(const QString& origin, const QString& sessionId);

    /** Starts, or continues a paused or waiting task; reports "start". */
    virtual void start() = 0;
    /** A waiting task tries again now; a paused or new one starts. */
    void retryNow();
    /** Stops without a report; start() continues. */
    virtual void pause() = 0;

signals:
    void stateChanged(const QString& json);
    /** What the task's queue entry holds changed; the queue should be written. */
    void entryChanged();
    /** A transient failure without an answer of the service: it may be gone until further notice. */
    void waitingForService();
    void finished();

protected:
    enum class Phase { Idle, Running, Waiting, Paused, Canceling, Ended };

    DkTransferTask(QNetworkAccessManager* network, QString transferId, QObject* parent);

    /** How the log names the transfer ("upload", "download of file 12"). */
    virtual QString logName() const = 0;
    /** Sends the next request, after a planned wait or from retryNow(). */
    virtual void resume() = 0;
    virtual void report(const QString& state, const QString& errCode = {}, const QString& errMsg = {},
                        bool retrying = false) = 0;

    /** A new run: its clock starts and the failures so far no longer count. */
    void beginRun();
    /** A failure that may pass: the next attempt is planned. */
    void transient(const QString& why, bool unanswered);
    /** The session ended: paused until the next sign-in, which retryNow() follows. */
    void waitForSignIn(const QString& errMsg);
    /** Ends the task once: finished(), then the last report. */
    void end(const QString& state, const QString& errCode = {}, const QString& errMsg = {});
    /** Stops a reply that is no longer wanted: the task hears nothing more of it, it is deleted
     *  later, and reply is null. Nothing happens to a null reply. */
    void abandon(QNetworkReply*& reply);
    /** As the task ends, before finished(): what it leaves behind is settled. */
    virtual void ending(const QString& state) { Q_UNUSED(state); }

    QNetworkAccessManager* m_network = nullptr;
    QString m_transferId;
    QString m_origin;
    QString m_sessionId;
    Phase m_phase = Phase::Idle;
    DkTransferRetry m_retry;
    QElapsedTimer m_clock;
    DkProgressThrottle m_throttle;
};

} // namespace DkCore
