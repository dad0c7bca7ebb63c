#include "dkloginworkerlink.h"

#include "dkloginbaseview.h"

#include <QMetaObject>

DkLoginWorkerLink::DkLoginWorkerLink(DkLoginBaseView* view)
    : m_view(view) {}

void DkLoginWorkerLink::detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_view = nullptr;
}

bool DkLoginWorkerLink::isAttached() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_view != nullptr;
}

template <typename Emit> void DkLoginWorkerLink::report(Emit emitOnView) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_view)
        return;
    DkLoginBaseView* view = m_view;
    std::shared_ptr<DkLoginWorkerLink> self = shared_from_this();
    QMetaObject::invokeMethod(
        view,
        [view, self, emitOnView] {
            // Runs on the view's thread, where the view is alive (else Qt drops the call).
            if (self->isAttached())
                emitOnView(view);
        },
        Qt::QueuedConnection);
}

void DkLoginWorkerLink::loadUrl(const QString& url) {
    report([url](DkLoginBaseView* view) { emit view->sendLoadUrl(url); });
}

void DkLoginWorkerLink::loginFail(const QString& errCode, const QString& errMsg) {
    report([errCode, errMsg](DkLoginBaseView* view) { emit view->sendLoginFail(errCode, errMsg); });
}

void DkLoginWorkerLink::loginSuccess() {
    report([](DkLoginBaseView* view) { emit view->sendLoginSuccess(); });
}

void DkLoginWorkerLink::markNewUser() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_view)
        m_view->markNewUser();
}
