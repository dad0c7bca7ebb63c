#include "dkheadtip.h"
#include "dknavigationrightmenu.h"
#include "dknavigationusermenu.h"
#include "mainwindowfixture.h"

#include <QPointer>
#include <QtTest>

namespace {

QString longName() {
    return QStringLiteral(
        "一位名字非常非常长的用户，长到菜单里放不下它的全部文字 Extraordinarily Long Display Name");
}

} // namespace

class TestDkNavigationMenus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void userMenuLook();
    void nameKnownAtOnce();
    void nameAfterRefresh();
    void longNameElided_data();
    void longNameElided();
    void personalCentreOpensAccountTab();
    void signOut();
    void tabMenuReloadsItsOwnTab_data();
    void tabMenuReloadsItsOwnTab();
    void tabMenuOffersTheWaitingTabs();
    void clickOutsideClosesMenu();
    void tabClosedWhileItsMenuIsOpen();
    void windowGoneWhileUserMenuIsOpen();
};

void TestDkNavigationMenus::userMenuLook() {
    ZebTestAccountService account;
    DkNavigationUserMenu menu(nullptr, &account);
    QVERIFY(menu.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(menu.windowFlags() & Qt::NoDropShadowWindowHint);
    QVERIFY(menu.windowFlags() & Qt::Popup);
    QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(menu.minimumWidth(), 200);
    QCOMPARE(menu.accountButton()->text(), QStringLiteral("个人中心"));
    QCOMPARE(menu.logoutButton()->text(), QStringLiteral("退出帐号"));
    QCOMPARE(menu.accountButton()->height(), 30);
    QCOMPARE(menu.logoutButton()->height(), 42);
    QVERIFY(menu.accountButton()->isFlat());
    QCOMPARE(menu.actions().size(), 1);
    QVERIFY(menu.styleSheet().startsWith(QLatin1String("QMenu{ background: rgba(255, 255, 255, 0);")));

    DkNavigationRightMenu tabMenu(nullptr, nullptr);
    QVERIFY(tabMenu.windowFlags() & Qt::NoDropShadowWindowHint);
    QCOMPARE(tabMenu.reloadButton()->text(), QStringLiteral("重新加载"));
    QVERIFY(!tabMenu.reloadButton()->isFlat());
}

void TestDkNavigationMenus::nameKnownAtOnce() {
    ZebTestAccountService account;
    account.signIn(QStringLiteral("Alice"));
    auto menu = std::make_unique<DkNavigationUserMenu>(nullptr, &account);
    QCOMPARE(menu->nameLabel()->text(), QStringLiteral("Alice"));
    QVERIFY(menu->nameLabel()->styleSheet().contains(QLatin1String("margin: 20px 14px 20px 14px")));
    QCOMPARE(account.refreshes, 0);
    QCOMPARE(account.userInfoListeners.size(), 1);
    menu.reset();
    QVERIFY(account.userInfoListeners.isEmpty());
}

void TestDkNavigationMenus::nameAfterRefresh() {
    ZebTestAccountService account;
    DkNavigationUserMenu menu(nullptr, &account);
    QCOMPARE(account.refreshes, 1);
    QVERIFY(menu.nameLabel()->text().isEmpty());
    QVERIFY(menu.nameLabel()->styleSheet().contains(QLatin1String("margin: 20px 14px 4px 14px")));

    account.sendUserInfo(false);
    QVERIFY(menu.nameLabel()->text().isEmpty());
    QVERIFY(menu.nameLabel()->styleSheet().contains(QLatin1String("4px 14px")));

    account.signIn(QStringLiteral("Bob"));
    account.sendUserInfo(true);
    QCOMPARE(menu.nameLabel()->text(), QStringLiteral("Bob"));
    QVERIFY(menu.nameLabel()->styleSheet().contains(QLatin1String("margin: 20px 14px 20px 14px")));
}

void TestDkNavigationMenus::longNameElided_data() {
    QTest::addColumn<bool>("whileOpen");
    QTest::newRow("known when the menu is made") << false;
    QTest::newRow("arriving while the menu is open") << true;
}

void TestDkNavigationMenus::longNameElided() {
    QFETCH(bool, whileOpen);
    ZebTestAccountService account;
    if (!whileOpen)
        account.signIn(longName());
    DkNavigationUserMenu menu(nullptr, &account);
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const int width = menu.width();
    if (whileOpen) {
        account.signIn(longName());
        account.sendUserInfo(true);
    }
    const QString shown = menu.nameLabel()->text();
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(shown.size() < longName().size());
    QVERIFY(longName().startsWith(shown.chopped(1)));
    QCoreApplication::sendPostedEvents();
    if (whileOpen) {
        QCOMPARE(width, 200);
        QTRY_COMPARE(menu.width(), width);
    } else {
        // Known before the menu was first shown, the name is elided to the menu's minimum width
        // (less the side margins), not to the placeholder width Qt gives an unshown widget;
        // the menu then only adds its own frame.
        QVERIFY2(menu.width() <= 200 + 10, qPrintable(QString::number(menu.width())));
    }
    // The text fits between the side margins of the label.
    QVERIFY(menu.nameLabel()->fontMetrics().horizontalAdvance(shown) <= menu.width() - 28);
    menu.close();
}

void TestDkNavigationMenus::personalCentreOpensAccountTab() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    DkNavigationUserMenu menu(f.window.get(), &f.account);
    menu.popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(menu.accountButton(), Qt::LeftButton);
    QVERIFY(!menu.isVisible());
    IDkTabWindow* account = DkMultiWindowsManager::instance()->findAccountTab();
    QVERIFY(account);
    QCOMPARE(f.window->currentTab(), account);
    QCOMPARE(f.account.logouts, 0);
}

void TestDkNavigationMenus::signOut() {
    MainWindowFixture f;
    QVERIFY(f.show());
    DkNavigationUserMenu menu(f.window.get(), &f.account);
    menu.popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(menu.logoutButton(), Qt::LeftButton);
    QCOMPARE(f.account.logouts, 1);
    QCOMPARE(f.account.lastLogoutExpired, false);
    QVERIFY(!menu.isVisible());
    // The window stays: the switch follows the account service's own logout event.
    QVERIFY(f.window->isVisible());
}

void TestDkNavigationMenus::tabMenuReloadsItsOwnTab_data() {
    QTest::addColumn<int>("clicked");
    QTest::newRow("the current tab") << 3;
    QTest::newRow("a tab in the background") << 1;
    QTest::newRow("the home tab") << 0;
}

void TestDkNavigationMenus::tabMenuReloadsItsOwnTab() {
    QFETCH(int, clicked);
    MainWindowFixture f;
    QVERIFY(f.show());
    QList<FakeTabWindow*> tabs{f.openHome()};
    for (const char* name : {"a", "b", "c"})
        tabs << f.openDocument(QLatin1String(name));
    f.settle();
    DkNavigationItem* item = f.item(clicked);
    QPointer<QWidget> seen;
    QPoint seenAt;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<DkNavigationRightMenu*>(QApplication::activePopupWidget());
        seen = menu;
        if (!menu)
            return;
        seenAt = menu->pos();
        QTest::mouseClick(menu->reloadButton(), Qt::LeftButton);
        if (menu->isVisible())
            menu->close();
    });
    const QPoint at = item->rect().center();
    QTest::mouseClick(item, Qt::RightButton, Qt::NoModifier, at);
    QVERIFY(seen.isNull()); // the menu went when its exec returned
    QCOMPARE(seenAt, item->mapToGlobal(at) + QPoint(2, 2));
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(tabs.at(i)->reloads, i == clicked ? 1 : 0);
    // A right click changes neither the current tab nor the strip.
    QCOMPARE(f.window->currentTab(), tabs.last());
}

void TestDkNavigationMenus::clickOutsideClosesMenu() {
    MainWindowFixture f;
    QVERIFY(f.show());
    DkNavigationUserMenu menu(f.window.get(), &f.account);
    menu.popup(f.window->mapToGlobal(QPoint(100, 100)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QVERIFY(menu.isVisible());
    QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(-300, 400));
    QTRY_VERIFY(!menu.isVisible());
}

void TestDkNavigationMenus::tabClosedWhileItsMenuIsOpen() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    QPointer<FakeTabWindow> a = f.openDocument(QStringLiteral("a"));
    f.openDocument(QStringLiteral("b"));
    f.settle();
    QPointer<QWidget> menu;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        menu = QApplication::activePopupWidget();
        opened = qobject_cast<DkNavigationRightMenu*>(menu.data()) != nullptr;
        // The page closes its own tab while the menu is open: item and menu go with it.
        DkMultiWindowsManager::instance()->closeTab(a);
    });
    DkNavigationItem* item = f.item(1);
    QTest::mouseClick(item, Qt::RightButton, Qt::NoModifier, item->rect().center());
    QVERIFY(opened);
    QVERIFY(a.isNull());
    QVERIFY(menu.isNull());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(f.strip()->count(), 2);
}

void TestDkNavigationMenus::windowGoneWhileUserMenuIsOpen() {
    auto f = std::make_unique<MainWindowFixture>();
    QVERIFY(f->show());
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = qobject_cast<DkNavigationUserMenu*>(QApplication::activePopupWidget()) != nullptr;
        f->window.reset();
    });
    QMetaObject::invokeMethod(f->window.get(), "receHeadImageClick");
    QVERIFY(opened);
    QVERIFY(!f->window);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

// Tabs of the last session that the strip had no room for wait in the tab menu; one opens
// once the user has made room, and leaves the list.
void TestDkNavigationMenus::tabMenuOffersTheWaitingTabs() {
    MainWindowFixture f;
    QVERIFY(f.show());
    FakeTabWindow* home = f.openHome();
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    {
        DkNavigationRightMenu menu(nullptr, home);
        QVERIFY(menu.waitingButtons().isEmpty());
    }
    while (manager->canAddTab())
        QVERIFY(f.openDocument(QString::number(f.strip()->count())));
    const QString url = QStringLiteral("https://drive.example/doc/waiting");
    manager->setWaitingTabs({{url, QStringLiteral("报告"), int(TabPdf)}});
    {
        DkNavigationRightMenu menu(nullptr, home);
        QCOMPARE(menu.waitingButtons().size(), 1);
        QCOMPARE(menu.waitingButtons().first()->text(), QStringLiteral("报告"));
        menu.waitingButtons().first()->click(); // no room yet: the tip, and it keeps waiting
    }
    QVERIFY(f.window->headTip()->isVisible());
    QVERIFY(!manager->findTabByUrl(url));
    QCOMPARE(manager->waitingTabs().size(), 1);

    manager->closeTab(manager->tabs().last());
    {
        DkNavigationRightMenu menu(nullptr, home);
        menu.waitingButtons().first()->click();
    }
    IDkTabWindow* opened = manager->findTabByUrl(url);
    QVERIFY(opened);
    QCOMPARE(manager->currentTab(), opened);
    QCOMPARE(opened->kind(), TabPdf);
    QCOMPARE(static_cast<FakeTabWindow*>(opened)->loads, 1);
    QVERIFY(manager->waitingTabs().isEmpty());
    DkNavigationRightMenu menu(nullptr, home);
    QVERIFY(menu.waitingButtons().isEmpty());
}

QTEST_MAIN(TestDkNavigationMenus)
#include "tst_dknavigationmenus.moc"
