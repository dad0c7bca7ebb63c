// What a screen reader is told of the main window's strip and menus: every button and tab has
// a name and the right role, read through Qt's accessibility as the AT-SPI bridge reads it.
#include "dkmasklabel.h"
#include "dknavigationrightmenu.h"
#include "dknavigationusermenu.h"
#include "mainwindowfixture.h"

#include <QAccessible>
#include <QtTest>

namespace {

QString nameOf(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

QAccessible::Role roleOf(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->role() : QAccessible::NoRole;
}

} // namespace

class TestDkAccessibility : public QObject {
    Q_OBJECT

private slots:
    void stripButtons();
    void tabsAreNamedTabs();
    void menuButtons();
};

void TestDkAccessibility::stripButtons() {
    MainWindowFixture f;
    QVERIFY(f.show());
    DkMultiNavigation* strip = f.strip();
    QCOMPARE(roleOf(strip), QAccessible::PageTabList);
    QVERIFY(!nameOf(strip).isEmpty());
    const QList<QPair<QObject*, QString>> buttons{{strip->minimizeButton(), QStringLiteral("最小化")},
                                                  {strip->maximizeButton(), QStringLiteral("最大化")},
                                                  {strip->closeButton(), QStringLiteral("关闭")},
                                                  {strip->headLabel(), QStringLiteral("用户菜单")}};
    for (const auto& button : buttons) {
        QCOMPARE(roleOf(button.first), QAccessible::Button);
        QCOMPARE(nameOf(button.first), button.second);
    }
    // The maximise button says what it does now.
    f.window->showMaximized();
    QTRY_COMPARE(nameOf(strip->maximizeButton()), QStringLiteral("还原"));
    f.window->showNormal();
    QTRY_COMPARE(nameOf(strip->maximizeButton()), QStringLiteral("最大化"));
}

void TestDkAccessibility::tabsAreNamedTabs() {
    MainWindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.openHome());
    QVERIFY(f.openDocument(QStringLiteral("周报")));
    QVERIFY(f.openDocument(QStringLiteral("预算")));
    f.settle();
    QCOMPARE(f.strip()->count(), 3);
    for (int i = 0; i < 3; ++i) {
        DkNavigationItem* item = f.item(i);
        QCOMPARE(roleOf(item), QAccessible::PageTab);
        QCOMPARE(nameOf(item), item->text());
        QVERIFY(!nameOf(item).isEmpty());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
        QCOMPARE(bool(iface->state().selected), item->isSelected());
        if (item->isClosable()) {
            QCOMPARE(roleOf(item->closeButton()), QAccessible::Button);
            QCOMPARE(nameOf(item->closeButton()), QStringLiteral("关闭标签页"));
        }
    }
    QCOMPARE(nameOf(f.item(2)), QStringLiteral("预算"));
    QVERIFY(QAccessible::queryAccessibleInterface(f.item(2))->state().selected);
    QVERIFY(!QAccessible::queryAccessibleInterface(f.item(1))->state().selected);
}

void TestDkAccessibility::menuButtons() {
    FakeAccountService account;
    account.signIn(QStringLiteral("Alice"));
    DkNavigationUserMenu userMenu(nullptr, &account);
    DkNavigationRightMenu tabMenu(nullptr, nullptr);
    for (QObject* button :
         {static_cast<QObject*>(userMenu.accountButton()), static_cast<QObject*>(userMenu.logoutButton()),
          static_cast<QObject*>(tabMenu.reloadButton())}) {
        QCOMPARE(roleOf(button), QAccessible::Button);
        QVERIFY(!nameOf(button).isEmpty());
    }
}

QTEST_MAIN(TestDkAccessibility)
#include "tst_dkaccessibility.moc"
