#pragma once

#include <QTimer>
#include <functional>

namespace DkCore {

/**
 * The back-off of one transfer (DkUploadTask, DkDownloadTask): the transient failures in a
 * row, the timer of the next attempt and its time, which the page hears as "retryAt".
 */
class DkTransferRetry final {
public:
    /** attempt runs, in context's thread, when a planned wait is over. */
    DkTransferRetry(QObject* context, std::function<void()> attempt);

    /** One more transient failure in a row: the next attempt is planned; its delay in ms. */
    int plan();
    /** The page hears of the failures from DkTransferRules::kReportAfterFailures in a row on. */
    bool isReported() const;
    /** A new run or a success: the failures so far no longer count. */
    void reset() { m_failures = 0; }
    /** No attempt at a planned time (the failures still count). */
    void stop() { m_timer.stop(); }
    /** The next attempt comes after a sign-in or at once, not at a time: retryAt() is 0. */
    void forgetTime() { m_retryAt = 0; }
    /** ms since the epoch of the next attempt, 0: none planned. */
    qint64 retryAt() const { return m_retryAt; }

private:
    QTimer m_timer;
    int m_failures = 0;
    qint64 m_retryAt = 0;
};

} // namespace DkCore
