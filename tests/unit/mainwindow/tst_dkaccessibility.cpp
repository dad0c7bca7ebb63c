// What a screen reader is told of the main window's strip and menus: every button and tab has
// a name and the right role, read through Qt's accessibility as the AT-SPI bridge reads it.
#include "dkmasklabel.h"
#include "dknavigationrightmenu.h"
#include "dknavigationusermenu.h"
#include "dktabstripkeyboard.h"
#include "mainwindowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QtTest>

namespace {

QString nameOf(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

// NoRole equals none of the roles expected below, so an object without an interface fails at its
// role check, and the slot returns before it uses the interface pointer.
QAccessible::Role roleOf(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->role() : QAccessible::NoRole;
}

} // namespace

// Each slot builds its window or menus as locals, so they are gone when it returns, also after a
// check that failed halfway.
class TestDkAccessibility : public QObject {
    Q_OBJECT

private slots:
    void stripButtons();
    void tabsAreNamedTabs();
    void menuButtons();
    void tabStripByKeyboard();
};

void TestDkAccessibility::stripButtons() {
    MainWindowFixture f;
    QVERIFY(f.show());
    DkMultiNavigation* strip = f.strip();
    QCOMPARE(roleOf(strip), QAccessible::PageTabList);
    QVERIFY(!nameOf(strip).isEmpty());
    // The head label is held to the same role as the window buttons: the role a plain QLabel
    // reports would fail here.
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
    // The window state may change only after events have run, so the name is polled, here and
    // after the way back.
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
    // The home tab and two documents. Each openDocument makes its tab current, so the last one, at
    // index 2, ends up selected.
    QCOMPARE(f.strip()->count(), 3);
    for (int i = 0; i < 3; ++i) {
        DkNavigationItem* item = f.item(i);
        QCOMPARE(roleOf(item), QAccessible::PageTab);
        QCOMPARE(nameOf(item), item->text());
        QVERIFY(!nameOf(item).isEmpty());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
        // The state's flag is a one-bit field; the cast gives QCOMPARE two values of the same
        // type.
        QCOMPARE(bool(iface->state().selected), item->isSelected());
        if (item->isClosable()) {
            QCOMPARE(roleOf(item->closeButton()), QAccessible::Button);
            QCOMPARE(nameOf(item->closeButton()), QStringLiteral("关闭标签页"));
        }
    }
    // The loop compares each tab with what the item says of itself. These checks use fixed values,
    // so an item and its interface that are wrong in the same way still fail.
    QCOMPARE(nameOf(f.item(2)), QStringLiteral("预算"));
    QVERIFY(QAccessible::queryAccessibleInterface(f.item(2))->state().selected);
    QVERIFY(!QAccessible::queryAccessibleInterface(f.item(1))->state().selected);
}

void TestDkAccessibility::menuButtons() {
    // Declared before the menu that gets its address, so it is destroyed after it.
    ZebTestAccountService account;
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

void TestDkAccessibility::tabStripByKeyboard() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.window->activateWindow();
    // Without an active window there is no focus widget, and the focus checks below could not
    // hold.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QVERIFY(f.openHome());
    FakeTabWindow* report = f.openDocument(QStringLiteral("周报"));
    QVERIFY(report);
    QVERIFY(f.openDocument(QStringLiteral("预算")));
    f.settle();
    DkMultiNavigation* strip = f.strip();
    auto* keyboard = strip->findChild<DkTabStripKeyboard*>();
    QVERIFY(keyboard);
    QCOMPARE(keyboard->focusedIndex(), -1);

    // Tab reaches the strip; the mark starts on the current tab and is drawn over it.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    // Each Tab goes to whatever has the focus, or to the window while nothing has. The limit of
    // ten ends the loop when the strip is out of reach, and the next check then fails.
    for (int i = 0; i < 10 && QApplication::focusWidget() != strip; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.window.get(),
                        Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), strip);
    QCOMPARE(keyboard->focusedIndex(), 2);
    QVERIFY(keyboard->focusMark()->isVisible());
    // Both rectangles are relative to their parents, so the mark has to share the items' parent
    // for this to mean anything.
    QVERIFY(f.item(2)->geometry().contains(keyboard->focusMark()->geometry()));

    // The arrows move the mark and stop at the ends.
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(keyboard->focusedIndex(), 2);
    QTest::keyClick(strip, Qt::Key_Left);
    QCOMPARE(keyboard->focusedIndex(), 1);
    QVERIFY(f.item(1)->geometry().contains(keyboard->focusMark()->geometry()));
    // The picture is for looking at only: no check depends on whether it was written.
    const QString shots =
        qEnvironmentVariable("ZEB_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/screenshots/a11y");
    QDir().mkpath(shots);
    strip->grab().save(shots + QStringLiteral("/tab-focus.png"));
    QTest::keyClick(strip, Qt::Key_Home);
    QCOMPARE(keyboard->focusedIndex(), 0);
    QTest::keyClick(strip, Qt::Key_Left);
    QCOMPARE(keyboard->focusedIndex(), 0);

    // Enter opens the marked tab; the keyboard stays in the strip.
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Return);
    // The cast picks the tab's interface base, the type currentTab is compared as.
    QCOMPARE(DkMultiWindowsManager::instance()->currentTab(), static_cast<IDkTabWindow*>(report));
    QVERIFY(f.item(1)->isSelected());
    QCOMPARE(QApplication::focusWidget(), strip);

    // Delete closes it; the home tab is never closed.
    QTest::keyClick(strip, Qt::Key_Delete);
    f.settle();
    QCOMPARE(strip->count(), 2);
    // The tab at index 1 is gone and the one from index 2 has moved into its place, so the mark
    // keeps its index but stands on another tab.
    QCOMPARE(f.item(1)->text(), QStringLiteral("预算"));
    QCOMPARE(keyboard->focusedIndex(), 1);
    QTest::keyClick(strip, Qt::Key_Home);
    QTest::keyClick(strip, Qt::Key_Delete);
    f.settle();
    QCOMPARE(strip->count(), 2);

    // Shortcuts with modifiers still reach the strip's own filter: Ctrl+Tab goes to the next tab.
    IDkTabWindow* before = DkMultiWindowsManager::instance()->currentTab();
    QTest::keyClick(strip, Qt::Key_Tab, Qt::ControlModifier);
    // Two tabs are left, so the next one is the other one, whichever was current before.
    QTRY_VERIFY(DkMultiWindowsManager::instance()->currentTab() != before);

    // Leaving the strip takes the mark away; focus from a click draws none until a key is used.
    strip->clearFocus();
    QTRY_COMPARE(keyboard->focusedIndex(), -1);
    strip->setFocus(Qt::MouseFocusReason);
    QCOMPARE(keyboard->focusedIndex(), -1);
    QTest::keyClick(strip, Qt::Key_Right);
    // The first key only brings up the mark on the current tab and does not move it: with tab 0
    // selected, Right gives 0, not 1.
    QCOMPARE(keyboard->focusedIndex(), f.item(0)->isSelected() ? 0 : 1);
}

QTEST_MAIN(TestDkAccessibility)
#include "tst_dkaccessibility.moc"
