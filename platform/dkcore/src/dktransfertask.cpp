#include "dktransfertask.h"

#include "dkapi.h"
#include "dklog.h"

#include <QNetworkReply>

namespace DkCore {

DkTransferTask::DkTransferTask(QNetworkAccessManager* network, QString transferId, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_transferId(std::move(transferId))
    , m_retry(this, [this] { resume(); }) {}

void DkTransferTask::setSession(const QString& origin, const QString& sessionId) {
    m_origin = origin;
    m_sessionId = sessionId;
}

void DkTransferTask::retryNow() {
    m_retry.forgetTime();
    if (m_phase == Phase::Waiting) {
        m_retry.stop();
        resume();
    } else if (m_phase == Phase::Paused || m_phase == Phase::Idle) {
        start();
    }
}

void DkTransferTask::beginRun() {
    m_retry.stop();
    m_clock.start();
    m_retry.reset();
}

void DkTransferTask::transient(const QString& why, bool unanswered) {
    const int delay = m_retry.plan();
    DkAllCommon::writeLog(QStringLiteral("%1: %2, trying again in %3 ms").arg(logName(), why).arg(delay));
    m_phase = Phase::Waiting;
    // Every report from then on: the page shows when the next attempt comes.
    if (m_retry.isReported())
        report(QStringLiteral("failed"), QLatin1String(DkApi::kNetworkError), why, true);
    if (unanswered)
        emit waitingForService();
}

void DkTransferTask::waitForSignIn(const QString& errMsg) {
    DkAllCommon::writeLog(QStringLiteral("%1: the session ended, waiting for a sign-in").arg(logName()));
    pause();
    m_retry.forgetTime(); // after the next sign-in, not at a time
    report(QStringLiteral("failed"), QStringLiteral("userNotLogin"), errMsg, true);
}

void DkTransferTask::abandon(QNetworkReply*& reply) {
    if (!reply)
        return;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
}

void DkTransferTask::end(const QString& state, const QString& errCode, const QString& errMsg) {
    if (m_phase == Phase::Ended)
        return;
    m_phase = Phase::Ended;
    m_retry.stop();
    ending(state);
    emit finished(); // out of the queue before the page hears of the end
    report(state, errCode, errMsg);
}

} // namespace DkCore
