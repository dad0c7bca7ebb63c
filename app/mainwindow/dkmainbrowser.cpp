#include "dkmainbrowser.h"

#include "dkaccountaccess.h"
#include "dkdisplayscale.h"
#include "dkexpiretipdialog.h"
#include "dkheadtip.h"
#include "dklog.h"
#include "dkmainbrowserrules.h"
#include "dkmultinavigation.h"
#include "dkmultitab.h"
#include "dkmultiwindowsmanager.h"
#include "dknavigationusermenu.h"
#include "dkusagereports.h"
#include "idkaccountservice.h"
#include "idktabwindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

using DkAllCommon::dpiScaled;

struct DkMainBrowser::Ui {
    QVBoxLayout* verticalLayout = nullptr;
    DkMultiNavigation* tabNavigation = nullptr;
    DkMultiTab* tabContent = nullptr;
};

DkMainBrowser::DkMainBrowser(QWidget* parent, DkCore::IDkAccountService* account)
    : DkShadowWidget(parent)
    , m_account(account ? account : currentAccountService())
    , m_ui(std::make_unique<Ui>()) {
    // The window system draws no caption: the tab strip is the title bar.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    if (objectName().isEmpty())
        QWidget::setObjectName(QStringLiteral("Browser"));
    resize(1089, 600);
    m_ui->verticalLayout = new QVBoxLayout(this);
    m_ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_ui->verticalLayout->setSpacing(0);
    m_ui->verticalLayout->setContentsMargins(1, 0, 0, 0);
    m_ui->tabNavigation = new DkMultiNavigation(this, m_account);
    m_ui->tabNavigation->setObjectName(QStringLiteral("tabNavigation"));
    // A small window of its own: a tab's turning icon then presents the strip, not the
    // whole window (every present of a widget window covers all of that window).
    m_ui->tabNavigation->setAttribute(Qt::WA_NativeWindow);
    m_ui->tabNavigation->setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_ui->verticalLayout->addWidget(m_ui->tabNavigation, 0);
    m_ui->tabContent = new DkMultiTab(this);
    m_ui->tabContent->setObjectName(QStringLiteral("tabContent"));
    m_ui->tabContent->setStyleSheet(QString());
    m_ui->verticalLayout->addWidget(m_ui->tabContent, 0);
    m_ui->verticalLayout->setStretch(1, 1);
    QWidget::setWindowTitle(QCoreApplication::translate("Browser", "ZEB 文档"));
    QMetaObject::connectSlotsByName(this);

    m_ui->tabNavigation->setFixedHeight(int(dpiScaled(44)));
    setMinimumSize(int(dpiScaled(1028)), int(dpiScaled(688)));

    QWidget::setObjectName(QStringLiteral("DkMainBrowser"));
    connect(m_ui->tabNavigation, &DkMultiNavigation::sendHeadImageClick, this,
            &DkMainBrowser::receHeadImageClick);

    m_headTip = new DkHeadTip(this);
    // It lies over the page, whose browser is a native window.
    m_headTip->setAttribute(Qt::WA_NativeWindow);
    m_headTip->setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_headTip->hide();
    m_expireDialog = std::make_unique<DkExpireTipDialog>();
    m_expireDialog->hide();
}

DkMainBrowser::~DkMainBrowser() {
    // Tabs that call the manager while they go must not reach a window half destroyed.
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    if (manager->multiWindows() == static_cast<IDkMultiWindows*>(this))
        manager->setMultiWindows(nullptr);
    m_ui->tabContent->removeAllTabs();
}

DkMultiNavigation* DkMainBrowser::tabNavigation() const {
    return m_ui->tabNavigation;
}

DkMultiTab* DkMainBrowser::tabContent() const {
    return m_ui->tabContent;
}

void DkMainBrowser::showMainWindow(QRect screen) {
    placeForFirstShow(screen);
    DkShadowWidget::showWithFade();
}

void DkMainBrowser::placeForFirstShow(QRect screen) {
    if (m_firstShow) {
        m_firstShow = false;
        const QRect geometry = DkMainBrowserRules::firstShowGeometry(screen, dpiScaled(1));
        // A screen smaller than the minimum at this scale keeps the window on it.
        const QSize minimum = fitMinimumSizeTo(geometry);
        setGeometry(geometry);
        DkAllCommon::writeLog(QStringLiteral("showMainWindow dpiScaled:%1").arg(dpiScaled(1), 0, 'g', 6));
        DkAllCommon::writeLog(
            QStringLiteral("currentScreen width:%1, height:%2").arg(screen.width()).arg(screen.height()));
        DkAllCommon::writeLog(
            QStringLiteral("currentScreen x:%1, y:%2").arg(screen.left()).arg(screen.top()));
        DkAllCommon::writeLog(QStringLiteral("showMainWindow width:%1, height:%2")
                                  .arg(geometry.width())
                                  .arg(geometry.height()));
        DkAllCommon::writeLog(
            QStringLiteral("showMainWindow x: %1, y:%2").arg(geometry.x()).arg(geometry.y()));
        DkAllCommon::writeLog(QStringLiteral("showMainWindow minimum width:%1, height:%2")
                                  .arg(minimum.width())
                                  .arg(minimum.height()));
    }
}

void DkMainBrowser::reshow() {
    showMainWindow(screenGeometryOf(this));
}

void DkMainBrowser::showWithFade() {
    reshow();
}

void DkMainBrowser::onBorderResizing() {
    if (IDkTabWindow* tab = m_ui->tabContent->currentTab())
        tab->notifyMoveOrResizeStarted();
}

bool DkMainBrowser::canAddTab() {
    return m_ui->tabNavigation->canAddTab();
}

bool DkMainBrowser::addTab(IDkTabWindow* tab) {
    if (!tab)
        return false;
    // Added once already: a second item would outlive the tab when it closes.
    if (m_ui->tabContent->containsTab(tab))
        return true;
    if (!canAddTab()) {
        showTooManyTabsTip();
        // Nobody would ever see the tab or delete it: it goes now, with its browser.
        delete tab;
        return false;
    }
    if (QWidget* widget = DkMultiTab::widgetOf(tab))
        widget->setParent(this);
    m_ui->tabContent->addTab(tab);
    m_ui->tabNavigation->addItem(tab);
    DkMultiWindowsManager::instance()->notifyTabsChanged();
    return true;
}

void DkMainBrowser::addHomeTab(IDkTabWindow* tab) {
    if (!tab || m_ui->tabContent->containsTab(tab))
        return;
    if (QWidget* widget = DkMultiTab::widgetOf(tab))
        widget->setParent(this);
    m_ui->tabContent->addTab(tab);
    m_ui->tabNavigation->addHomeItem(tab);
    DkMultiWindowsManager::instance()->notifyTabsChanged();
}

void DkMainBrowser::activateTab(IDkTabWindow* tab) {
    if (!tab || !m_ui->tabContent->containsTab(tab))
        return;
    m_ui->tabContent->setCurrentTab(tab);
    m_ui->tabNavigation->selectItem(tab);
    DkMultiWindowsManager::instance()->notifyTabsChanged();
}

void DkMainBrowser::closeTab(IDkTabWindow* tab) {
    if (!tab || !m_ui->tabContent->containsTab(tab))
        return;
    const bool wasCurrent = m_ui->tabContent->currentTab() == tab;
    m_ui->tabContent->removeTab(tab);
    const int removed = m_ui->tabNavigation->removeItem(tab);
    if (QWidget* widget = DkMultiTab::widgetOf(tab))
        widget->setParent(nullptr);
    delete tab;
    if (wasCurrent) {
        const int next = DkMainBrowserRules::indexAfterClosingCurrent(removed, m_ui->tabNavigation->count());
        if (next >= 0)
            activateTab(m_ui->tabNavigation->tabAt(next));
    }
    DkMultiWindowsManager::instance()->notifyTabsChanged();
}

void DkMainBrowser::updateTab(IDkTabWindow* tab) {
    m_ui->tabNavigation->updateItem(tab);
    DkMultiWindowsManager::instance()->notifyTabsChanged();
}

void DkMainBrowser::setWindowTitle(const QString& title) {
    QWidget::setWindowTitle(title);
}

void DkMainBrowser::deleteLater() {
    QObject::deleteLater();
}

void DkMainBrowser::closeAllTabs() {
    m_ui->tabContent->removeAllTabs();
    m_ui->tabNavigation->clearItems();
    DkMultiWindowsManager::instance()->notifyTabsChanged();
}

void DkMainBrowser::hide() {
    QWidget::hide();
}

void DkMainBrowser::showTooManyTabsTip() {
    m_headTip->showTip(QStringLiteral("已打开较多文档，请关闭部分文档后重试"));
    DkAllCommon::reportToastShow();
}

int DkMainBrowser::showExpireTip() {
    QPoint at = m_ui->tabNavigation->mapToGlobal(QPoint(0, 0));
    at.rx() -= int(dpiScaled(1));
    m_expireDialog->move(at);
    m_expireDialog->setFixedSize(width(), height());
    return m_expireDialog->exec();
}

QList<IDkTabWindow*> DkMainBrowser::tabs() {
    return m_ui->tabContent->tabs();
}

IDkTabWindow* DkMainBrowser::currentTab() {
    return m_ui->tabContent->currentTab();
}

QList<IDkTabWindow*> DkMainBrowser::tabsInStripOrder() {
    return m_ui->tabNavigation->stripTabs();
}

void DkMainBrowser::receHeadImageClick() {
    if (!m_account || m_account->loginState().state != DkCore::DkLoginState::LoggedIn)
        return;
    const QPoint corner = m_ui->tabContent->mapToGlobal(QPoint(0, 0));
    const QPoint at(int(corner.x() + dpiScaled(2)), int(corner.y() + dpiScaled(2)));
    // Heap, not stack: the window (its parent) may be deleted while the menu runs.
    QPointer<DkNavigationUserMenu> menu = new DkNavigationUserMenu(this, m_account);
    QPointer<DkMainBrowser> self = this;
    menu->exec(at);
    delete menu.data();
    if (self)
        DkAllCommon::reportTabbarClick(QStringLiteral("avatar"));
}
