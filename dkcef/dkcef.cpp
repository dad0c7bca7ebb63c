#include "dkcefctrl.h"
#include "dklogqueue.h"

extern "C" DKCEF_EXPORT DkCef::ICef* getDkCef() {
    return DkCef::DkCefCtrl::instance();
}

// Empty while the browser runtime started (or was never asked to); otherwise a short
// reason, as UTF-8, for the message that ends the client.
extern "C" DKCEF_EXPORT const char* DkCefStartError() {
    static QByteArray reason;
    reason = DkCef::DkCefCtrl::instance()->startError().toUtf8();
    return reason.constData();
}

// For the application's fatal-signal handler: the bridge's and the handler's log lines
// that the background writer has not written yet (async-signal-safe).
extern "C" DKCEF_EXPORT void DkCefWriteLogAfterCrash() {
    DkCef::DkLogQueue::writePendingAfterCrash();
}
