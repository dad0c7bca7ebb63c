#include "dkmultiwindowsmanager.h"

#include "dkclientidentity.h"
#include "dklog.h"
#include "dkmainbrowserrules.h"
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

void DkMultiWindowsManager::openHomeTab() {
    if (!m_window)
        return;
    if (IDkTabWindow* home = findHomeTab()) {
        activateTab(home);
        return;
    }
    IDkTabWindow* tab = createDocumentTab(homeUrl(), 0, QStringLiteral("Corvane文档"), TabHome);
    if (!tab) {
        DkAllCommon::writeLog(QStringLiteral("openHomeTab: no tab could be created"));
        return;
    }
    if (!addHomeTab(tab))
        return;
    tab->loadPage();
    activateTab(tab);
}

void DkMultiWindowsManager::openAccountTab() {
    if (!m_window)
        return;
    if (IDkTabWindow* account = findAccountTab()) {
        activateTab(account);
        return;
    }
    IDkTabWindow* tab = createDocumentTab(accountUrl(), 1, QString(), TabHome);
    if (!tab) {
        DkAllCommon::writeLog(QStringLiteral("openAccountTab: no tab could be created"));
        return;
    }
    // A refused tab is deleted by the window, after its too-many-tabs tip.
    if (!addTab(tab))
        return;
    tab->loadPage();
    activateTab(tab);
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
    // Asked first: a refused tab would be gone, and this one is still wanted.
    if (!canAddTab()) {
        showTooManyTabsTip();
        return false;
    }
    const DkStoredTab stored = *waiting;
    IDkTabWindow* tab = createDocumentTab(stored.url, 2, stored.title, DkTabKind(stored.kind));
    if (!tab || !addTab(tab))
        return false;
    m_waiting.removeAll(stored);
    tab->loadPage();
    activateTab(tab);
    return true;
}

QString DkMultiWindowsManager::homeUrl() {
    return DkMainBrowserRules::homeUrl(DkAllCommon::driveOrigin(),
                                       QString::fromLatin1(DkAllCommon::getClientVersion()),
                                       QString::fromLatin1(DkAllCommon::getChannelId()));
}

QString DkMultiWindowsManager::accountUrl() {
    return DkMainBrowserRules::accountUrl(DkAllCommon::accountOrigin());
}
