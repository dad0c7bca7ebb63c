#pragma once

#include "dkfolders.h"
#include "dkmainbrowser.h"
#include "dkmultinavigation.h"
#include "dkmultiwindowsmanager.h"
#include "dknavigationitem.h"
#include "faketabwindow.h"
#include "zebtestaccountservice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

/** A signed-in user's main window, registered with the manager, with test tabs. */
struct MainWindowFixture {
    ZebTestAccountService account;
    std::unique_ptr<DkMainBrowser> window;

    explicit MainWindowFixture(bool signedIn = true) {
        if (signedIn)
            account.signIn(QStringLiteral("Test User"));
        window = std::make_unique<DkMainBrowser>(nullptr, &account);
        DkMultiWindowsManager::instance()->setMultiWindows(window.get());
    }
    ~MainWindowFixture() { DkMultiWindowsManager::instance()->setMultiWindows(nullptr); }

    /** Shows the window at its first-show place on a 1920 x 1080 screen (1200 wide at 96 dpi). */
    bool show(const QRect& screen = QRect(0, 0, 1920, 1080)) {
        window->showMainWindow(screen);
        return QTest::qWaitForWindowExposed(window.get());
    }

    FakeTabWindow* openHome() {
        DkMultiWindowsManager::instance()->openHomeTab();
        return static_cast<FakeTabWindow*>(DkMultiWindowsManager::instance()->findHomeTab());
    }

    /** A document tab as a page opens one: added, loaded and made current. Null when refused. */
    FakeTabWindow* openDocument(const QString& name, bool loading = false) {
        auto* tab = new FakeTabWindow(QStringLiteral("https://drive.example/doc/") + name, 2, name);
        tab->setLoading(loading);
        tab->setIconPath(QStringLiteral(":dk_resource_image/1x/tab_word.png"));
        if (!DkMultiWindowsManager::instance()->addTab(tab))
            return nullptr;
        tab->loadPage();
        DkMultiWindowsManager::instance()->activateTab(tab);
        return tab;
    }

    DkMultiNavigation* strip() const { return window->tabNavigation(); }
    DkNavigationItem* item(int i) const { return strip()->itemAt(i); }
    /** Lets the layout place what was just added. */
    void settle() const {
        QCoreApplication::sendPostedEvents();
        strip()->layout()->activate();
    }
};
