#include "dkwebviewtab.h"

#include "dkcoreloader.h"
#include "dklumowebview.h"
#include "dkmultiwindowsmanager.h"
#include "dkpagetools.h"
#include "dkpreferences.h"
#include "dkqnetcache.h"
#include "dksystemstats.h"
#include "dktablifecyclerules.h"
#include "dktabshortcut.h"
#include "dktransfernotifier.h"
#include "dktransferrouter.h"
#include "dkwebviewrules.h"
#include "icefzebcloud.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"

#include <QCoreApplication>
#include <QHideEvent>
#include <QPalette>
#include <QVBoxLayout>

using DkCef::ICefZEBCloud;

namespace {

// How often a frozen tab looks at the memory again.
constexpr int MemoryCheckMs = 30000;

QString& systemRoot() {
    static QString root = QStringLiteral("/");
    return root;
}

bool memoryIsShort() {
    DkMemoryStatus status;
    if (!DkOs::readMemoryStatus(systemRoot(), status))
        return false;
    return DkTabLifecycleRules::isMemoryShort(status.totalBytes, status.availableBytes);
}

qint64 freezeAfterMs() {
    const QByteArray text = DkAllCommon::getPreference(DkTabLifecycleRules::FreezeSecondsKey, "");
    return qint64(DkTabLifecycleRules::freezeSecondsFrom(text)) * 1000;
}

} // namespace

DkWebviewTab::DkWebviewTab(QWidget* parent, const QString& url, int mode, const QString& title,
                           DkTabKind kind, ICefZEBCloud* cloud)
    : QWidget(parent)
    , m_title(title)
    , m_url(url)
    , m_iconPath(tabIconPath(kind))
    , m_kind(kind)
    , m_mode(mode)
    , m_netCache(std::make_unique<DkCore::DkQNetCache>()) {
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));

    m_tabLayout = new QVBoxLayout(this);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(0);

    m_webview = new DkLumoWebview(this, cloud);
    m_webview->setEventReceiver(this);
    if (m_mode != 0) {
        m_webview->setWaitEnabled(false);
    } else {
        DkTransferRouter::instance()->setHomeView(m_webview);
        DkTransferNotifier::instance(); // finished transfers reach the desktop too
    }
    m_tabLayout->addWidget(m_webview, 0);
    m_pageTools = new DkPageTools(this, this, m_tabLayout, m_webview);

    DkCore::DkQNetCache* cache = m_netCache.get();
    m_netCache->setDoneFunc([this, cache] {
        const DkCore::DkQNetCacheInfo info = cache->getCacheInfo();
        if (!info.success)
            return;
        m_iconPath = info.localPath;
        updateTab();
    });

    m_memoryTimer.setSingleShot(true);
    connect(&m_memoryTimer, &QTimer::timeout, this, [this] { saveMemory(); });
}

DkWebviewTab::~DkWebviewTab() = default;

QString DkWebviewTab::title() {
    return DkWebviewRules::tabTitle(m_title, m_pageTitle);
}

QString DkWebviewTab::iconPath() {
    return m_iconPath;
}

bool DkWebviewTab::isLoading() {
    return m_loading;
}

int DkWebviewTab::mode() {
    return m_mode;
}

QString DkWebviewTab::url() {
    return m_mode == DkWebviewRules::DocumentTabMode ? m_url : m_webview->currentUrl();
}

void DkWebviewTab::reload() {
    m_webview->reload();
}

void DkWebviewTab::loadPage() {
    m_webview->load(m_url);
}

void DkWebviewTab::notifyMoveOrResizeStarted() {
    m_webview->notifyMoveOrResizeStarted();
}

DkTabKind DkWebviewTab::kind() {
    return m_kind;
}

void DkWebviewTab::updateTab() {
    DkMultiWindowsManager::instance()->updateTab(this);
}

bool DkWebviewTab::isCurrentTab() {
    return DkMultiWindowsManager::instance()->currentTab() == this;
}

// Memory

void DkWebviewTab::setSystemRoot(const QString& root) {
    systemRoot() = root.isEmpty() ? QStringLiteral("/") : root;
}

int DkWebviewTab::lifecycleState() const {
    return m_webview->lifecycleState();
}

int DkWebviewTab::saveMemory() {
    m_memoryTimer.stop();
    if (isVisible())
        return lifecycleState();
    const qint64 background = m_background.isValid() ? m_background.elapsed() : 0;
    const qint64 freezeAfter = freezeAfterMs();
    const bool memoryShort = memoryIsShort();
    const auto wanted =
        DkTabLifecycleRules::targetFor(m_mode, isCurrentTab(), background, freezeAfter, memoryShort);
    // The engine knows what a page would lose (form input, an unload handler): never deeper.
    const auto target = DkTabLifecycleRules::limitedTo(wanted, m_webview->recommendedLifecycleState());
    const int state = lifecycleState();
    if (target == DkTabLifecycleRules::KeepActive) {
        if (wanted != DkTabLifecycleRules::KeepActive)
            m_memoryTimer.start(MemoryCheckMs); // the page must run for now: ask again later
        // Not yet (a preference changed meanwhile): look again when the time is up.
        else if (m_mode == DkWebviewRules::DocumentTabMode && freezeAfter > 0 && background < freezeAfter)
            m_memoryTimer.start(int(freezeAfter - background));
        return state;
    }
    if (target == DkTabLifecycleRules::Discard) {
        if (state != ICefZEBCloud::LifecycleDiscarded)
            m_webview->setLifecycleState(ICefZEBCloud::LifecycleDiscarded);
        return lifecycleState();
    }
    if (state == ICefZEBCloud::LifecycleActive)
        m_webview->setLifecycleState(ICefZEBCloud::LifecycleFrozen);
    // A frozen tab is discarded once memory runs short.
    if (lifecycleState() == ICefZEBCloud::LifecycleFrozen)
        m_memoryTimer.start(MemoryCheckMs);
    return lifecycleState();
}

void DkWebviewTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_memoryTimer.stop();
    m_background.invalidate();
    m_webview->setHiddenInBackground(false);
}

void DkWebviewTab::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return; // the window was minimised or covered: the tab is still the one in front
    m_background.start();
    m_webview->setHiddenInBackground(true);
    if (m_mode != DkWebviewRules::DocumentTabMode)
        return;
    const qint64 freezeAfter = freezeAfterMs();
    if (freezeAfter > 0)
        m_memoryTimer.start(int(freezeAfter));
}

// Browser events

void DkWebviewTab::receBeforeBrowseByClientRedirect(bool& intercept) {
    if (!isCurrentTab())
        intercept = true;
    QMetaObject::invokeMethod(this, "_callShowTab", Qt::QueuedConnection);
}

void DkWebviewTab::_callShowTab() {
    DkMultiWindowsManager::instance()->activateTab(this);
}

void DkWebviewTab::receBeforeBrowse() {
    m_loading = true;
    updateTab();
}

void DkWebviewTab::receBrowserLoadEnd() {
    loadDone();
}

void DkWebviewTab::receBrowserLoadError(int, const QString&) {
    loadDone();
}

void DkWebviewTab::loadDone() {
    m_loading = false;
    updateTab();
    if (!m_firstLoadDone) {
        m_firstLoadDone = true;
        emit sendFirstLoadDone();
    }
}

void DkWebviewTab::receBrowserTitleChange(const QString& title) {
    m_pageTitle = title;
    updateTab();
}

void DkWebviewTab::receBrowserIconUrlChange(const QString& url) {
    if (DkWebviewRules::usesPageIcon(m_mode, m_kind))
        m_netCache->load(url, QString());
}

void DkWebviewTab::receCloseBrowser() {
    // The browser reports its close from inside its own event handling: the tab, and the
    // browser with it, goes once that has returned.
    QMetaObject::invokeMethod(
        this, [this] { DkMultiWindowsManager::instance()->closeTab(this); }, Qt::QueuedConnection);
}

void DkWebviewTab::receVKClick(int vkType) {
    const int action = DkWebviewRules::tabShortcutAction(vkType);
    // Keys arrive from inside the browser's key handling, and Ctrl+W deletes a browser.
    if (action >= 0)
        QMetaObject::invokeMethod(
            qApp, [action] { handleTabShortcut(action); }, Qt::QueuedConnection);
}

void DkWebviewTab::receLumoLogout() {
    DkMultiWindowsManager::instance()->showExpireTip();
}

void DkWebviewTab::receNeedCheckUserState() {
    if (DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer())
        core->account().refreshUserInfo();
}
