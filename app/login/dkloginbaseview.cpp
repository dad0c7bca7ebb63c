#include "dkloginbaseview.h"

#include "dkcirclewait.h"
#include "dkcoreloader.h"
#include "dkerrorpage.h"
#include "dkloginworker.h"
#include "dkloginworkerlink.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QThreadPool>
#include <QWindow>

namespace {

// Under Wayland Qt crashed making the browser's own widgets (QWindow::setFlags) when the
// browser's host was native below widgets that were not. There native windows follow Qt's
// own rules (native ancestors, and siblings of those); the GPU flush that makes each native
// window costly is forced on X11 only.
bool nativeWindowsWithoutAncestors() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Before any of them is native: making one native makes its siblings native too (unless the
// application says otherwise), and a sibling without the attribute would then make all its
// ancestors native.
void keepAncestors(QWidget* widget) {
    if (nativeWindowsWithoutAncestors())
        widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
}

} // namespace

DkLoginBaseView::DkLoginBaseView(QWidget* host, int loginType)
    : QWidget(nullptr)
    , m_loginType(loginType)
    , m_hostWidget(host)
    , m_link(std::make_shared<DkLoginWorkerLink>(this)) {
    // Workers emit these on pool threads; the slots then run on this view's thread.
    connect(this, &DkLoginBaseView::sendLoadUrl, this, &DkLoginBaseView::receLoadUrl);
    connect(this, &DkLoginBaseView::sendLoginFail, this, &DkLoginBaseView::receLoginFail);
    connect(this, &DkLoginBaseView::sendLoginSuccess, this, &DkLoginBaseView::receLoginSuccess);

    m_waitWidget = new DkCircleWait(m_hostWidget, DkCircleWait::loginLook());
    m_waitWidget->hide();
    keepAncestors(this);
    keepAncestors(m_waitWidget);
}

void DkLoginBaseView::makeOwnNativeWindow(QWidget* widget) {
    if (!nativeWindowsWithoutAncestors()) {
        widget->winId();
        return;
    }
    // Qt would otherwise make every ancestor native, and with them each ancestor's siblings.
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    widget->setAttribute(Qt::WA_NativeWindow);
    placeNativeWindow(widget);
}

// A widget made native while its window is shown gets its native window at its position in
// its parent, not in its native parent (the top-level window), and Qt moves the native
// window only when the widget's geometry changes: the page's browser host, laid out long
// before, would stay at the window's top-left corner.
void DkLoginBaseView::placeNativeWindow(QWidget* widget) {
    QWindow* window = widget->windowHandle();
    QWidget* nativeParent = widget->nativeParentWidget();
    if (!window || !nativeParent || widget->isWindow())
        return;
    const QRect place(widget->mapTo(nativeParent, QPoint()), widget->size());
    if (window->geometry() != place)
        window->setGeometry(place);
}

DkLoginBaseView::~DkLoginBaseView() {
    detachWorkers();
}

void DkLoginBaseView::detachWorkers() {
    if (m_link)
        m_link->detach();
}

void DkLoginBaseView::dropPendingWork() {
    detachWorkers();
    m_link = std::make_shared<DkLoginWorkerLink>(this);
}

DkCore::IDkCoreServer* DkLoginBaseView::coreServer() const {
    return DkCore::DkCoreLoader::instance().getDkCoreServer();
}

void DkLoginBaseView::runOnPool(std::function<void(DkCore::IDkCoreServer*, DkLoginWorkerLink&)> job) {
    DkCore::IDkCoreServer* core = coreServer();
    std::shared_ptr<DkLoginWorkerLink> link = m_link;
    QThreadPool::globalInstance()->start([job = std::move(job), core, link] { job(core, *link); });
}

void DkLoginBaseView::backToZebAccountLogin() {}

void DkLoginBaseView::verify(const QString& ssid, bool async) {
    m_loginStart = QDateTime::currentDateTime();
    auto job = [ssid](DkCore::IDkCoreServer* core, DkLoginWorkerLink& link) {
        DkLoginWorker(core, link).verify(ssid);
    };
    if (async) {
        runOnPool(job);
    } else {
        DkLoginWorkerLink& link = *m_link;
        job(coreServer(), link);
    }
}

void DkLoginBaseView::showWait(bool show) {
    if (show) {
        // Placed, not only sized: a native window below widgets that are not takes its place
        // from its widget only once the widget has been placed.
        if (m_hostWidget)
            m_waitWidget->setGeometry(m_hostWidget->rect());
        m_waitWidget->show();
        m_waitWidget->raise();
        m_waitWidget->start();
    } else if (!m_keepWait) {
        m_waitWidget->hide();
        m_waitWidget->stop();
    }
}

void DkLoginBaseView::showErrorPage(const QString& text) {
    shownErrorPage()->setMessage(text);
}

void DkLoginBaseView::showLoadErrorPage(int errorCode, const QString& engineText) {
    shownErrorPage()->setLoadError(errorCode, engineText);
}

DkErrorPage* DkLoginBaseView::shownErrorPage() {
    if (!m_errorPage) {
        m_errorPage = new DkErrorPage(m_hostWidget, DkErrorPage::loginLook());
        // It covers the page's browser window, a native child window: so it is one too.
        makeOwnNativeWindow(m_errorPage);
        // The retry slot belongs to the view that has a browser.
        connect(m_errorPage->retryButton(), SIGNAL(clicked(bool)), this, SLOT(onErrorPageClick()));
    }
    if (m_hostWidget)
        m_errorPage->setGeometry(m_hostWidget->rect());
    m_errorPage->show();
    m_errorPage->raise();
    return m_errorPage;
}

void DkLoginBaseView::hideErrorPage() {
    if (m_errorPage)
        m_errorPage->hide();
}

// Page bridge

void DkLoginBaseView::receVerifyCallback(QString ssid) {
    m_keepWait = true;
    showWait(true);
    verify(ssid, true);
}

void DkLoginBaseView::receTwiceVerifyCallback(QString ssid) {
    runOnPool([ssid](DkCore::IDkCoreServer* core, DkLoginWorkerLink& link) {
        DkLoginWorker(core, link).loginWithSsid(ssid);
    });
}

void DkLoginBaseView::receBackToZebAccountLogin() {
    backToZebAccountLogin();
}

void DkLoginBaseView::receLoadBigWebviewUrl(QString url) {
    loadUrl(url);
}

void DkLoginBaseView::receLoadTinyWebviewUrl(QString url) {
    loadUrl(url);
}

void DkLoginBaseView::receLoginCallback(QString randCode) {
    if (m_loginStart.isNull())
        m_loginStart = QDateTime::currentDateTime();
    m_keepWait = true;
    showWait(true);
    runOnPool([randCode](DkCore::IDkCoreServer* core, DkLoginWorkerLink& link) {
        DkLoginWorker(core, link).loginWithRandCode(randCode);
    });
}

// Worker results

void DkLoginBaseView::receLoadUrl(QString url) {
    loadUrl(url);
}

void DkLoginBaseView::receLoginFail(QString errCode, QString errMsg) {
    onLoginFail(errCode, errMsg);
}

void DkLoginBaseView::receLoginSuccess() {
    onLoginSuccess();
}
