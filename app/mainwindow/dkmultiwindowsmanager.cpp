#include "dkmultiwindowsmanager.h"

#include "dkclientidentity.h"
#include "dklog.h"
#include "dkmainbrowserrules.h"
#include "dkpopupbrowser.h"
#include "dksettings.h"
#include "idkmultiwindows.h"
#include "idktabstriporder.h"
#include "idktabwindow.h"

#include <QMutexLocker>
#include <algorithm>

DkMultiWindowsManager* DkMultiWindowsManager::instance() {
    // Never destroyed: tabs and web views may still call in while the process ends.
    static auto* manager = new DkMultiWindowsManager;
    return manager;
}

void DkMultiWindowsManager::setMultiWindows(IDkMultiWindows* window) {
    m_window = window;
}

bool DkMultiWindowsManager::addTab(IDkTabWindow* tab) {
    QMutexLocker locker(&m_lock);
    if (!tab)
        return false;
    if (!m_window) {
        // Nobody would ever show or delete it.
        delete tab;
        return false;
    }
    return m_window->addTab(tab);
}

bool DkMultiWindowsManager::addHomeTab(IDkTabWindow* tab) {
    QMutexLocker locker(&m_lock);
    if (!tab)
        return false;
    if (!m_window) {
        delete tab;
        return false;
    }
    m_window->addHomeTab(tab);
    return true;
}

void DkMultiWindowsManager::closeTab(IDkTabWindow* tab) {
    QMutexLocker locker(&m_lock);
    if (m_window && tab)
        m_window->closeTab(tab);
}

void DkMultiWindowsManager::updateTab(IDkTabWindow* tab) {
    if (m_window && tab)
        m_window->updateTab(tab);
}

void DkMultiWindowsManager::activateTab(IDkTabWindow* tab) {
    if (m_window && tab)
        m_window->activateTab(tab);
}

void DkMultiWindowsManager::reloadTab(IDkTabWindow* tab) {
    if (m_window && tab)
        tab->reload();
}

IDkTabWindow* DkMultiWindowsManager::currentTab() {
    QMutexLocker locker(&m_lock);
    return m_window ? m_window->currentTab() : nullptr;
}

bool DkMultiWindowsManager::canAddTab() {
    return m_window && m_window->canAddTab();
}

void DkMultiWindowsManager::showTooManyTabsTip() {
    if (m_window)
        m_window->showTooManyTabsTip();
}

int DkMultiWindowsManager::showExpireTip() {
    return m_window ? m_window->showExpireTip() : 0;
}

QList<IDkTabWindow*> DkMultiWindowsManager::tabs() {
    return m_window ? m_window->tabs() : QList<IDkTabWindow*>();
}

QList<IDkTabWindow*> DkMultiWindowsManager::tabsInStripOrder() {
    if (auto* strip = dynamic_cast<IDkTabStripOrder*>(m_window))
        return strip->tabsInStripOrder();
    return tabs();
}

void DkMultiWindowsManager::notifyTabsChanged() {
    emit sendTabsChanged();
}

void DkMultiWindowsManager::notifyFullScreenWindow(QWidget* window) {
    if (m_fullScreenWindow == window)
        return;
    m_fullScreenWindow = window;
    emit sendFullScreenWindowChanged(window);
}

IDkTabWindow* DkMultiWindowsManager::findHomeTab() {
    QMutexLocker locker(&m_lock);
    for (IDkTabWindow* tab : tabs()) {
        if (tab->mode() == 0)
            return tab;
    }
    return nullptr;
}

IDkTabWindow* DkMultiWindowsManager::findAccountTab() {
    QMutexLocker locker(&m_lock);
    return findTabByUrl(accountUrl());
}

IDkTabWindow* DkMultiWindowsManager::findTabByUrl(const QString& url) {
    QMutexLocker locker(&m_lock);
    for (IDkTabWindow* tab : tabs()) {
        if (tab->url() == url)
            return tab;
    }
    return nullptr;
}

IDkTabWindow* DkMultiWindowsManager::openNewTab(const DkNewTab& newTab) {
    if (!m_window) {
        discardPopupBrowser(newTab.browser);
        return nullptr;
    }
    if (!newTab.home && newTab.askRoomFirst && !canAddTab()) {
        if (newTab.tipWhenNoRoom)
            showTooManyTabsTip();
        discardPopupBrowser(newTab.browser);
        return nullptr;
    }
    IDkTabWindow* tab = createDocumentTab(newTab.url, newTab.mode, newTab.title, newTab.kind, newTab.browser);
    if (!tab) {
        DkAllCommon::writeLog(QStringLiteral("openNewTab: no tab could be created"));
        discardPopupBrowser(newTab.browser);
        return nullptr;
    }
    // A refused tab is gone already, its browser with it.
    if (!(newTab.home ? addHomeTab(tab) : addTab(tab)))
        return nullptr;
    tab->loadPage();
    if (newTab.activate)
        activateTab(tab);
    return tab;
}

void DkMultiWindowsManager::openHomeTab() {
    if (!m_window)
        return;
    if (IDkTabWindow* home = findHomeTab()) {
        activateTab(home);
        return;
    }
    DkNewTab home{homeUrl(), 0, QStringLiteral("Corvane文档"), TabHome};
    home.home = true;
    openNewTab(home);
}

void DkMultiWindowsManager::openAccountTab() {
    if (!m_window)
        return;
    if (IDkTabWindow* account = findAccountTab()) {
        activateTab(account);
        return;
    }
    DkNewTab account{accountUrl(), 1, QString(), TabHome};
    account.askRoomFirst = false;
    openNewTab(account);
}

void DkMultiWindowsManager::setWaitingTabs(const QList<DkStoredTab>& tabs) {
    m_waiting = tabs;
    notifyTabsChanged();
}

bool DkMultiWindowsManager::openWaitingTab(const QString& url) {
    const auto waiting = std::find_if(m_waiting.cbegin(), m_waiting.cend(),
                                      [&url](const DkStoredTab& tab) { return tab.url == url; });
    if (!m_window || waiting == m_waiting.cend())
        return false;
    if (IDkTabWindow* open = findTabByUrl(url)) {
        m_waiting.erase(waiting);
        activateTab(open);
        return true;
    }
    const DkStoredTab stored = *waiting;
    // It leaves the list as it opens, so the listeners never see it both open and waiting;
    // a tab that does not open (no room: the tip shows) is still wanted.
    const QList<DkStoredTab> before = m_waiting;
    m_waiting.removeAll(stored);
    if (openNewTab({stored.url, 2, stored.title, DkTabKind(stored.kind)}))
        return true;
    m_waiting = before;
    return false;
}

QString DkMultiWindowsManager::homeUrl() {
    return DkMainBrowserRules::homeUrl(DkAllCommon::driveOrigin(),
                                       QString::fromLatin1(DkAllCommon::getClientVersion()),
                                       QString::fromLatin1(DkAllCommon::getChannelId()));
}

QString DkMultiWindowsManager::accountUrl() {
    return DkMainBrowserRules::accountUrl(DkAllCommon::accountOrigin());
}
