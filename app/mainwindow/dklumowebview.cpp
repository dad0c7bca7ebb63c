#include "dklumowebview.h"

#include "dkcefloader.h"
#include "dkdisplayscale.h"
#include "dkexternallink.h"
#include "dklog.h"
#include "dkmultiwindowsmanager.h"
#include "dkpopupbrowser.h"
#include "dkpopupwebdialog.h"
#include "dksettings.h"
#include "dktoast.h"
#include "dktransferrouter.h"
#include "dkwebviewcovers.h"
#include "dkwebviewfullscreen.h"
#include "dkwebviewrules.h"
#include "dkwindowlayout.h"
#include "icef.h"
#include "icefzebcloud.h"
#include "idktabwindow.h"

#include <QFileDialog>
#include <QHideEvent>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QStandardPaths>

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

    m_covers = std::make_unique<DkWebviewCovers>(overlayParent(), this, [this] { onErrorPageClick(); });
    m_fullScreen = new DkWebviewFullScreen(overlayParent(), m_cloud.get(), this);

    // Transfer states come back through DkTransferRouter, which knows which view started
    // which transfer; the view does not register itself with DkCore.
    connect(this, &DkLumoWebview::sendSetWebviewFullScreen, this, &DkLumoWebview::receSetWebviewFullScreen);
}

DkLumoWebview::~DkLumoWebview() {
    // The payment dialog runs modally: end it before its parent goes.
    if (m_paymentDialog)
        m_paymentDialog->done(QDialog::Rejected);
    // A full-screen tab that closes (Ctrl+W, the page closing itself) gives the main window back.
    m_fullScreen->release();
    m_covers->clear();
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
        // The engine's own widgets, made inside the browser's window just now, tell the engine
        // the page's size only when they are laid out: before the first load, not at the show.
        DkWindowLayout::layOutIfHidden(this);
    }
    return true;
}

void DkLumoWebview::setWaitEnabled(bool enabled) {
    m_covers->setWaitEnabled(enabled);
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
    return m_covers->isErrorPageShown();
}

bool DkLumoWebview::isWaitShown() const {
    return m_covers->isWaitShown();
}

bool DkLumoWebview::isFullScreen() const {
    return m_fullScreen->isActive();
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
    m_covers->fitToHost();
}

// Page state and the covers

void DkLumoWebview::receBeforeBrowse() {
    m_covers->showErrorPage(false);
    m_covers->showWait(true);
}

void DkLumoWebview::receBrowserCreated() {
    m_covers->showErrorPage(false);
    m_covers->showWait(true);
}

void DkLumoWebview::receBrowserLoadEnd() {
    m_covers->showWait(false);
    m_covers->setWaitEnabled(false);
}

void DkLumoWebview::receJsLoadedFinished() {
    m_covers->showWait(false);
}

void DkLumoWebview::receBrowserLoadError(int errorCode, const QString& msg) {
    m_covers->showWait(false);
    m_covers->showLoadError(errorCode, msg);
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
        discardPopupBrowser(cloud);
        return;
    }
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    if (IDkTabWindow* found = manager->findTabByUrl(url)) {
        discardPopupBrowser(cloud);
        manager->activateTab(found);
        return;
    }
    const int mode = DkWebviewRules::tabModeFor(name);
    if (mode == DkWebviewRules::PageTabMode && DkWebviewRules::isExternalUrl(url)) {
        openExternalLink(url);
        discardPopupBrowser(cloud);
        return;
    }
    // Two pop-ups of one page may both have passed the room check: openNewTab asks again, and
    // the second finds none.
    const DkTabKind kind = tabKindOf(name, url);
    DkNewTab tab{url, mode, DkWebviewRules::tabTitleFor(name, kind), kind};
    tab.browser = cloud;
    manager->openNewTab(tab);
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
    m_fullScreen->setActive(value);
}

void DkLumoWebview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_fullScreen->viewHidden(event->spontaneous());
}
