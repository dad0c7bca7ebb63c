#include "dkloginworkerlink.h"

#include "dkloginbaseview.h"

DkLoginWorkerLink::DkLoginWorkerLink(DkLoginBaseView* view)
    : m_view(view) {}

void DkLoginWorkerLink::detach() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_view = nullptr;
}

bool DkLoginWorkerLink::isAttached() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_view != nullptr;
}

void DkLoginWorkerLink::loadUrl(const QString& url) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_view)
        emit m_view->sendLoadUrl(url);
}

void DkLoginWorkerLink::loginFail(const QString& errCode, const QString& errMsg) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_view)
        emit m_view->sendLoginFail(errCode, errMsg);
}

void DkLoginWorkerLink::loginSuccess() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_view)
        emit m_view->sendLoginSuccess();
}

void DkLoginWorkerLink::markNewUser() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_view)
        m_view->markNewUser();
}
