#pragma once

#include "dkshadowwidget.h"
#include "idkmultiwindows.h"
#include "idktabstriporder.h"

#include <memory>

class DkExpireTipDialog;
class DkHeadTip;
class DkMultiNavigation;
class DkMultiTab;
class QVBoxLayout;

namespace DkCore {
class IDkAccountService;
}

/**
 * The main window once a user is signed in: a frameless window whose title bar is the tab
 * strip and whose content is the stack of tab pages. The rest of the program reaches it as
 * IDkMultiWindows through DkMultiWindowsManager. It owns its tabs: a closed tab, a refused
 * tab and every tab left when the window goes are deleted.
 */
class DkMainBrowser : public DkShadowWidget, public IDkMultiWindows, public IDkTabStripOrder {
    Q_OBJECT

public:
    /** account null: DkCore's own account service. */
    explicit DkMainBrowser(QWidget* parent = nullptr, DkCore::IDkAccountService* account = nullptr);
    ~DkMainBrowser() override;

    // IDkMultiWindows
    void showMainWindow(QRect screen) override;
    /** Gives the window its first geometry on screen without showing it (once). */
    void placeForFirstShow(QRect screen);
    void reshow() override;
    bool canAddTab() override;
    bool addTab(IDkTabWindow* tab) override;
    void addHomeTab(IDkTabWindow* tab) override;
    void activateTab(IDkTabWindow* tab) override;
    void closeTab(IDkTabWindow* tab) override;
    void updateTab(IDkTabWindow* tab) override;
    void setWindowTitle(const QString& title) override;
    void deleteLater() override;
    void closeAllTabs() override;
    void hide() override;
    void showTooManyTabsTip() override;
    int showExpireTip() override;
    QList<IDkTabWindow*> tabs() override;
    IDkTabWindow* currentTab() override;

    // IDkTabStripOrder
    QList<IDkTabWindow*> tabsInStripOrder() override;

    // DkShadowWidget
    void showWithFade() override;
    void onBorderResizing() override;

    DkMultiNavigation* tabNavigation() const;
    DkMultiTab* tabContent() const;
    DkHeadTip* headTip() const { return m_headTip; }
    DkExpireTipDialog* expireDialog() const { return m_expireDialog.get(); }

public Q_SLOTS:
    void receHeadImageClick();

private:
    struct Ui;

    DkCore::IDkAccountService* m_account = nullptr;
    bool m_firstShow = true;
    std::unique_ptr<Ui> m_ui;
    DkHeadTip* m_headTip = nullptr;
    std::unique_ptr<DkExpireTipDialog> m_expireDialog;
};
