#include "dkwebviewcovers.h"

#include "dkcirclewait.h"
#include "dkerrorpage.h"
#include "dkonlinewatcher.h"

#include <QPushButton>
#include <utility>

namespace {

// The browser is a native window: only a native sibling can lie above it.
void makeNative(QWidget* cover) {
    cover->setAttribute(Qt::WA_NativeWindow);
    cover->setAttribute(Qt::WA_DontCreateNativeAncestors);
}

} // namespace

DkWebviewCovers::DkWebviewCovers(QWidget* host, QObject* view, std::function<void()> retry)
    : m_host(host)
    , m_view(view)
    , m_retry(std::move(retry))
    , m_waitWidget(new DkCircleWait(host, DkCircleWait::tabLook())) {
    makeNative(m_waitWidget);
    m_waitWidget->hide();
}

DkWebviewCovers::~DkWebviewCovers() {
    clear();
}

void DkWebviewCovers::clear() {
    DkOnlineWatcher::instance()->unwatch(m_view);
    delete m_waitWidget;
    m_waitWidget = nullptr;
    delete m_errorPage;
    m_errorPage = nullptr;
}

void DkWebviewCovers::showWait(bool show) {
    if (!m_waitWidget)
        return;
    if (!show) {
        m_waitWidget->hide();
        m_waitWidget->stop();
        return;
    }
    if (!m_waitEnabled)
        return;
    m_waitWidget->setGeometry(m_host->rect());
    m_waitWidget->show();
    m_waitWidget->raise();
    m_waitWidget->start();
}

void DkWebviewCovers::showErrorPage(bool show) {
    if (!show) {
        if (m_errorPage) {
            m_errorPage->hide();
            DkOnlineWatcher::instance()->unwatch(m_view);
        }
        return;
    }
    if (!m_errorPage) {
        m_errorPage = new DkErrorPage(m_host, DkErrorPage::tabLook());
        makeNative(m_errorPage);
        QObject::connect(m_errorPage->retryButton(), &QPushButton::clicked, m_view, m_retry);
    }
    m_errorPage->setGeometry(m_host->rect());
    m_errorPage->show();
    m_errorPage->raise();
    // Come back by itself once the service answers again.
    DkOnlineWatcher::instance()->watch(m_view);
}

void DkWebviewCovers::showLoadError(int errorCode, const QString& message) {
    showErrorPage(true);
    m_errorPage->setLoadError(errorCode, message);
}

bool DkWebviewCovers::isWaitShown() const {
    return m_waitWidget && !m_waitWidget->isHidden();
}

bool DkWebviewCovers::isErrorPageShown() const {
    return m_errorPage && !m_errorPage->isHidden();
}

void DkWebviewCovers::fitToHost() {
    // setGeometry, not resize: a native overlay under a parent that is not native takes
    // its place in the window at its show only when it was moved explicitly.
    const QRect hostRect = m_host->rect();
    if (m_waitWidget && m_waitWidget->isVisible())
        m_waitWidget->setGeometry(hostRect);
    if (m_errorPage && m_errorPage->isVisible())
        m_errorPage->setGeometry(hostRect);
}
