#include "dklumowebview.h"

#include "dkcefloader.h"
#include "dkdisplayscale.h"
#include "dkfilemanager.h"
#include "dklog.h"
#include "dklumocirclewait.h"
#include "dkmultiwindowsmanager.h"
#include "dkonlinewatcher.h"
#include "dkpopupwebdialog.h"
#include "dksettings.h"
#include "dktoast.h"
#include "dktransferrouter.h"
#include "dkweberrorpage.h"
#include "dkwebviewrules.h"
#include "dkwebviewtab.h"
#include "dkwindowlayout.h"
#include "icef.h"
#include "icefzebcloud.h"
#include "idktabwindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

using DkCef::ICefZEBCloud;

namespace {

// One toast for every view, made on the first notice and kept for the life of the process.
DkToast* sharedToast() {
    static QMutex mutex;
    static DkToast* toast = nullptr;
    QMutexLocker locker(&mutex);
    if (!toast)
        toast = new DkToast(nullptr);
    return toast;
}

// A pop-up's browser that nobody shows: its window is moved under a widget of its own and
// goes with it, which closes the browser (releasing the instance alone would leave the
// browser alive under the runtime's hidden pop-up parent).
void closeUnshownBrowser(ICefZEBCloud* cloud) {
    auto* sink = new QWidget;
    sink->setAttribute(Qt::WA_DontShowOnScreen);
    cloud->setWindowInfo(QSize(1, 1), sink->winId());
    cloud->loadUrl(QStringLiteral("about:blank"));
    sink->deleteLater();
}

void discardBrowser(ICefZEBCloud* cloud) {
    if (!cloud)
        return;
    closeUnshownBrowser(cloud);
    delete cloud;
}

void openExternal(const QString& url) {
    const QUrl target = DkWebviewRules::externalDesktopUrl(url);
    if (target.isEmpty()) {
        DkAllCommon::writeLog(QStringLiteral("openTab: an external link that names nothing to open"));
        return;
    }
    if (target.isLocalFile()) {
        const QFileInfo file(target.toLocalFile());
        if (!file.exists()) {
            DkAllCommon::writeLog(QStringLiteral("openTab: an external link to a file that does not exist"));
            return;
        }
        // A page may name any local file, a script or a launcher among them: it is shown in
        // the file manager, never run with its handler. A folder opens as a folder.
        if (!file.isDir()) {
            DkAllCommon::showInFileManager(file.absoluteFilePath(),
                                           [](const QString& line) { DkAllCommon::writeLog(line); });
            return;
        }
    }
    QDesktopServices::openUrl(target);
}

} // namespace

DkLumoWebview::DkLumoWebview(QWidget* parent, ICefZEBCloud* cloud)
    : QWidget(parent)
    , m_hostWidget(parent) {
    DkCefLoader::instance().init();
    if (cloud) {
        m_cloud.reset(cloud);
        m_popupBrowser = true;
    } else if (DkCef::ICef* cef = DkCefLoader::instance().cef()) {
        m_cloud = cef->createBrowser();
    }
    if (m_cloud)
        m_cloud->connectReceiver(this);

    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);

    m_waitWidget = new DkLumoCircleWait(overlayParent());
    // The browser is a native window: only a native sibling can lie above it.
    m_waitWidget->setAttribute(Qt::WA_NativeWindow);
    m_waitWidget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_waitWidget->hide();

    // Transfer states come back through DkTransferRouter, which knows which view started
    // which transfer; the view does not register itself with DkCore.
    connect(this, &DkLumoWebview::sendSetWebviewFullScreen, this, &DkLumoWebview::receSetWebviewFullScreen);
}

DkLumoWebview::~DkLumoWebview() {
    // The payment dialog runs modally: end it before its parent goes.
    if (m_paymentDialog)
        m_paymentDialog->done(QDialog::Rejected);
    // A full-screen tab that closes (Ctrl+W, the page closing itself) gives the main window back.
    if (m_fullScreen) {
        m_fullScreen = false;
        showHiddenWindows();
        DkMultiWindowsManager::instance()->notifyFullScreenWindow(nullptr);
    }
    DkOnlineWatcher::instance()->unwatch(this);
    delete m_waitWidget;
    m_waitWidget = nullptr;
    delete m_errorPage;
    m_errorPage = nullptr;
    // A pop-up's browser that never came into this view's window still lives under the
    // runtime's hidden pop-up parent.
    if (m_cloud && m_popupBrowser && m_browserState != 2)
        closeUnshownBrowser(m_cloud.get());
    m_cloud.reset();
}

QWidget* DkLumoWebview::overlayParent() const {
    return m_hostWidget ? m_hostWidget : const_cast<DkLumoWebview*>(this);
}

void DkLumoWebview::load(const QString& url) {
    m_url = url;
    if (url.isNull())
        return;
    if (m_browserState == 2) {
        if (m_cloud)
            m_cloud->loadUrl(m_url);
        return;
    }
    tryCreateBrowser();
}

bool DkLumoWebview::tryCreateBrowser() {
    DkWindowLayout::layOutIfHidden(this);
    const QSize size = this->size();
    {
        QMutexLocker locker(&m_mutex);
        if (m_browserState == 2)
            return false;
        if (size.width() < 1 || size.height() < 1) {
            m_browserState = 1;
            return false;
        }
        m_browserState = 2;
    }
    // The browser may be made at once: its first notices then arrive inside loadUrl().
    if (m_cloud) {
        m_cloud->setWindowInfo(size, winId());
        m_cloud->loadUrl(m_url);
    }
    return true;
}

void DkLumoWebview::setWaitEnabled(bool enabled) {
    m_waitEnabled = enabled;
}

void DkLumoWebview::setEventReceiver(QObject* receiver) {
    if (m_cloud)
        m_cloud->connectReceiver(receiver);
}

QString DkLumoWebview::currentUrl() {
    return m_cloud ? m_cloud->url() : QString();
}

void DkLumoWebview::reload() {
    if (!m_cloud)
        return;
    const QString url = m_cloud->url();
    if (!url.isEmpty())
        m_cloud->loadUrl(url);
}

void DkLumoWebview::notifyMoveOrResizeStarted() {
    if (m_cloud)
        m_cloud->notifyMoveOrResizeStarted();
}

bool DkLumoWebview::isErrorPageShown() const {
    return m_errorPage && !m_errorPage->isHidden();
}

bool DkLumoWebview::isWaitShown() const {
    return m_waitWidget && !m_waitWidget->isHidden();
}

void DkLumoWebview::setHiddenInBackground(bool hidden) {
    if (!m_cloud)
        return;
    m_cloud->wasHidden(hidden);
    if (!hidden && m_cloud->lifecycleState() != ICefZEBCloud::LifecycleActive)
        m_cloud->setLifecycleState(ICefZEBCloud::LifecycleActive);
}

bool DkLumoWebview::setLifecycleState(int state) {
    return m_cloud && m_cloud->setLifecycleState(state);
}

int DkLumoWebview::lifecycleState() const {
    return m_cloud ? m_cloud->lifecycleState() : int(ICefZEBCloud::LifecycleActive);
}

int DkLumoWebview::recommendedLifecycleState() const {
    return m_cloud ? m_cloud->recommendedLifecycleState() : int(ICefZEBCloud::LifecycleActive);
}

void DkLumoWebview::setVisible(bool visible) {
    QWidget::setVisible(visible);
    if (visible && m_browserState == 1)
        load(m_url);
}

void DkLumoWebview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_browserState == 1 && isVisible()) {
        load(m_url);
        return;
    }
    if (m_cloud)
        m_cloud->resize(width(), height());
    // setGeometry, not resize: a native overlay under a parent that is not native takes
    // its place in the window at its show only when it was moved explicitly.
    const QRect hostRect = overlayParent()->rect();
    if (m_waitWidget && m_waitWidget->isVisible())
        m_waitWidget->setGeometry(hostRect);
    if (m_errorPage && m_errorPage->isVisible())
        m_errorPage->setGeometry(hostRect);
}

// Page state and the overlays

void DkLumoWebview::receBeforeBrowse() {
    showErrorPage(false);
    showWait(true);
}

void DkLumoWebview::receBrowserCreated() {
    showErrorPage(false);
    showWait(true);
}

void DkLumoWebview::receBrowserLoadEnd() {
    showWait(false);
    m_waitEnabled = false;
}

void DkLumoWebview::receJsLoadedFinished() {
    showWait(false);
}

void DkLumoWebview::receBrowserLoadError(int errorCode, const QString& msg) {
    showWait(false);
    showErrorPage(true);
    m_errorPage->setLoadError(errorCode, msg);
}

void DkLumoWebview::showWait(bool show) {
    if (!m_waitWidget)
        return;
    if (!show) {
        m_waitWidget->hide();
        m_waitWidget->stop();
        return;
    }
    if (!m_waitEnabled)
        return;
    m_waitWidget->setGeometry(overlayParent()->rect());
    m_waitWidget->show();
    m_waitWidget->raise();
    m_waitWidget->start();
}

void DkLumoWebview::showErrorPage(bool show) {
    if (!show) {
        if (m_errorPage) {
            m_errorPage->hide();
            DkOnlineWatcher::instance()->unwatch(this);
        }
        return;
    }
    if (!m_errorPage) {
        m_errorPage = new DkWebErrorPage(overlayParent());
        m_errorPage->setAttribute(Qt::WA_NativeWindow);
        m_errorPage->setAttribute(Qt::WA_DontCreateNativeAncestors);
        connect(m_errorPage->retryButton(), &QPushButton::clicked, this, &DkLumoWebview::onErrorPageClick);
    }
    m_errorPage->setGeometry(overlayParent()->rect());
    m_errorPage->show();
    m_errorPage->raise();
    // Come back by itself once the service answers again.
    DkOnlineWatcher::instance()->watch(this);
}

void DkLumoWebview::onErrorPageClick() {
    load(m_url);
}

void DkLumoWebview::receLoadBigWebviewUrl(const QString& url) {
    load(url);
}

void DkLumoWebview::receLoadTinyWebviewUrl(const QString& url) {
    load(url);
}

// Documents and pop-ups

void DkLumoWebview::recePreview(const QString& url) {
    openTab(url, QString(), nullptr);
}

void DkLumoWebview::receOpenFile(const QString& url, const QString& fileName) {
    openTab(url, fileName, nullptr);
}

void DkLumoWebview::receNotifyWindowCreated(ICefZEBCloud* cloud, const QString& url, const QString& name) {
    openTab(url, name, cloud);
}

void DkLumoWebview::openTab(const QString& url, const QString& name, ICefZEBCloud* cloud) {
    // An empty URL would match every page tab whose browser does not exist yet.
    if (url.isEmpty()) {
        DkAllCommon::writeLog(QStringLiteral("openTab: refused an empty URL"));
        discardBrowser(cloud);
        return;
    }
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    if (IDkTabWindow* found = manager->findTabByUrl(url)) {
        discardBrowser(cloud);
        manager->activateTab(found);
        return;
    }
    const int mode = DkWebviewRules::tabModeFor(name);
    if (mode == DkWebviewRules::PageTabMode && DkWebviewRules::isExternalUrl(url)) {
        openExternal(url);
        discardBrowser(cloud);
        return;
    }
    // Two pop-ups of one page may both have passed the room check: the second finds none.
    if (!manager->canAddTab()) {
        manager->showTooManyTabsTip();
        discardBrowser(cloud);
        return;
    }
    const DkTabKind kind = tabKindOf(name, url);
    const QString title = DkWebviewRules::tabTitleFor(name, kind);
    auto* tab = new DkWebviewTab(nullptr, url, mode, title, kind, cloud);
    // A refused tab is gone already, its browser with it.
    if (!manager->addTab(tab))
        return;
    tab->loadPage();
    manager->activateTab(tab);
}

void DkLumoWebview::receBrowserPopup(const QString& targetUrl, bool& dealed) {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    if (manager->findTabByUrl(targetUrl)) {
        QMetaObject::invokeMethod(this, "_showTab", Qt::QueuedConnection, Q_ARG(QString, targetUrl));
        dealed = true;
    } else if (manager->canAddTab()) {
        dealed = false;
    } else {
        QMetaObject::invokeMethod(this, "_showHeadTip", Qt::QueuedConnection);
        dealed = true;
    }
}

void DkLumoWebview::_showTab(const QString& targetUrl) {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    if (IDkTabWindow* tab = manager->findTabByUrl(targetUrl))
        manager->activateTab(tab);
}

void DkLumoWebview::_showHeadTip() {
    DkMultiWindowsManager::instance()->showTooManyTabsTip();
}

// Downloads and uploads

void DkLumoWebview::receRegistDownloadListener(const QString& cefFileDownload) {
    m_downloadListener = cefFileDownload;
    // A transfer may have moved on, or ended, before the page was there to hear it.
    DkTransferRouter::instance()->replayDownloads(this);
}

void DkLumoWebview::receRegistUploadListener(const QString& cefFileUpload) {
    m_uploadListener = cefFileUpload;
    DkTransferRouter::instance()->replayUploads(this);
}

void DkLumoWebview::receDownloadFiles(const QStringList& fileInfos) {
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, tr("下载到"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
        QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    DkTransferRouter::instance()->downloadFiles(this, fileInfos, folder);
}

void DkLumoWebview::receCancelFileDownload(const QStringList& fileInfos) {
    DkTransferRouter::instance()->cancelDownloads(fileInfos);
}

void DkLumoWebview::receCancelFileUpload(const QString& path) {
    DkTransferRouter::instance()->cancelUpload(path);
}

void DkLumoWebview::receUploadFile(const QString& groupId, const QString& parentId, const QString& fileId,
                                   const QString& path, bool isDir) {
    DkTransferRouter::instance()->uploadFile(this, groupId, parentId, fileId, path, isDir);
}

void DkLumoWebview::recePushDownloadState(const QString& jsonResult) {
    if (m_cloud && !m_downloadListener.isEmpty())
        m_cloud->callbackToJSRaw(m_downloadListener, jsonResult, false);
}

void DkLumoWebview::recePushUploadState(const QString& jsonResult) {
    if (m_cloud && !m_uploadListener.isEmpty())
        m_cloud->callbackToJSRaw(m_uploadListener, jsonResult, false);
}

void DkLumoWebview::receBeginDownload() {
    toast(tr("开始下载"));
}

void DkLumoWebview::receEndDownload() {
    toast(tr("下载完成"));
}

void DkLumoWebview::toast(const QString& message) {
    sharedToast()->setMessageVDuration(message, mapToGlobal(rect().center()), 6000);
}

// Payment

void DkLumoWebview::receOpenPayment(const QString& csource) {
    openPaymentDialog(DkWebviewRules::paymentUrl(DkAllCommon::paymentOrigin(), csource));
}

void DkLumoWebview::openPaymentDialog(const QString& url) {
    auto* dialog = new DkPopupWebDialog(this);
    m_paymentDialog = dialog;
    connect(dialog, &QDialog::finished, this, &DkLumoWebview::recePaymentWindowClose);
    dialog->setFixedSize(DkAllCommon::dpiScaled(780, 500));
    dialog->move(DkWebviewRules::paymentDialogPos(mapToGlobal(QPoint(0, 0)), size(), dialog->size()));
    const QPointer<DkPopupWebDialog> guard(dialog);
    dialog->execUrl(url);
    // One dialog per request: each holds a browser, so it goes as soon as it has closed.
    if (guard)
        guard->deleteLater();
}

void DkLumoWebview::recePaymentWindowClose(int) {
    emit sendVipUpgrade();
}

// Full screen

void DkLumoWebview::receFullscreenModeChange(bool& value) {
    emit sendSetWebviewFullScreen(value);
}

void DkLumoWebview::receSetWebviewFullScreen(bool value) {
    if (value == m_fullScreen)
        return;
    if (value)
        enterFullScreen();
    else
        leaveFullScreen();
}

void DkLumoWebview::enterFullScreen() {
    DkAllCommon::writeLog(QStringLiteral("full screen: a page entered it"));
    m_fullScreen = true;
    // The view is hidden with its main window and again as its tab becomes a window.
    const QScopedValueRollback<bool> changing(m_changingFullScreen, true);
    QWidget* host = overlayParent();
    m_hiddenWindows.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("DkMainBrowser") && window->isVisible()) {
            m_hiddenWindows.append(window);
            window->setVisible(false);
        }
    }
    host->setWindowFlags(Qt::Window);
    QTimer::singleShot(0, this, &DkLumoWebview::doShowFullscreen);
}

void DkLumoWebview::leaveFullScreen() {
    m_fullScreen = false;
    m_shownFullScreen = false;
    QWidget* host = overlayParent();
    {
        const QScopedValueRollback<bool> changing(m_changingFullScreen, true);
        host->setWindowFlags(Qt::SubWindow); // hides it
    }
    showHiddenWindows();
    DkMultiWindowsManager::instance()->notifyFullScreenWindow(nullptr);
    QTimer::singleShot(0, host, [host] {
        // Back in its stack: shown again only as its current page, in the page's place. A
        // tab that another one replaced meanwhile stays behind it: one page is visible.
        QWidget* parent = host->parentWidget();
        auto* stack = qobject_cast<QStackedWidget*>(parent);
        if (stack && stack->currentWidget() != host)
            return;
        host->showNormal();
        if (parent)
            host->setGeometry(parent->contentsRect());
    });
}

void DkLumoWebview::showHiddenWindows() {
    DkAllCommon::writeLog(
        QStringLiteral("full screen: left, %1 main window(s) shown again").arg(m_hiddenWindows.size()));
    // A window that is going (sign-out, shut-down) has left the tab manager first: it is
    // not shown again on its way out.
    const bool windowStays = DkMultiWindowsManager::instance()->multiWindows() != nullptr;
    for (const QPointer<QWidget>& window : std::exchange(m_hiddenWindows, {})) {
        if (window && windowStays)
            window->setVisible(true);
    }
}

void DkLumoWebview::doShowFullscreen() {
    if (!m_fullScreen)
        return; // left again before it was shown
    QWidget* host = overlayParent();
    {
        const QScopedValueRollback<bool> changing(m_changingFullScreen, true);
        host->showFullScreen();
    }
    m_shownFullScreen = true;
    DkMultiWindowsManager::instance()->notifyFullScreenWindow(host);
    if (m_cloud)
        m_cloud->setFocus();
}

void DkLumoWebview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Full screen and hidden by the application, not by the window system (minimised): its
    // tab was replaced by another one (Ctrl+Tab, a link) or is closing. The page leaves
    // full screen and the main window comes back, once the switch or the close is done.
    if (!m_fullScreen || m_changingFullScreen || event->spontaneous())
        return;
    QTimer::singleShot(0, this, [this] {
        if (!m_fullScreen || !m_shownFullScreen || overlayParent()->isVisible())
            return;
        if (m_cloud)
            m_cloud->exitFullScreen();
        leaveFullScreen();
    });
}
