#include "dktransferretry.h"

#include "dktransferrules.h"

#include <QDateTime>

namespace DkCore {

DkTransferRetry::DkTransferRetry(QObject* context, std::function<void()> attempt) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, context, std::move(attempt));
}

int DkTransferRetry::plan() {
    ++m_failures;
    const int delay = DkTransferRules::retryDelayMs(m_failures);
    m_timer.start(delay);
    m_retryAt = QDateTime::currentMSecsSinceEpoch() + delay;
    return delay;
}

bool DkTransferRetry::isReported() const {
    return m_failures >= DkTransferRules::kReportAfterFailures;
}

} // namespace DkCore
