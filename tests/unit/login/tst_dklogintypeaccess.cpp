// The login types with the keyboard alone and for screen readers, in the login window with a
// browser host that shows nothing.
#include "dkfolders.h"
#include "dklogincontenttab.h"
#include "dklogincontentview.h"
#include "dkloginmainwindow.h"
#include "dkloginnavigation.h"
#include "dklogintypeaccess.h"
#include "dklogintypeitem.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QThreadPool>
#include <QtTest>

namespace {

// The interface belongs to Qt, so callers must not delete it.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

// Each test builds its own login window, so selection and focus start afresh.
class TestDkLoginTypeAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Lets work that a window may have put on the global thread pool finish before the next test
    // starts.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }
    void typesAreNamedTabs();
    void typesByKeyboard();
};

void TestDkLoginTypeAccess::initTestCase() {
    DkAllCommon::initRcc(QStringLiteral("1.5"));
}

// Compares what a screen reader is told with what the items themselves say, on a window that is
// not shown.
void TestDkLoginTypeAccess::typesAreNamedTabs() {
    DkLoginMainWindow window;
    DkLoginContentView* content = window.contentView();
    for (DkLoginTypeItem* item : content->items()) {
        QCOMPARE(accessible(item)->role(), QAccessible::PageTab);
        QCOMPARE(accessible(item)->text(QAccessible::Name), item->text());
        // The state is a one-bit field, so it is turned into a bool to match the type of
        // isSelected().
        QCOMPARE(bool(accessible(item)->state().selected), item->isSelected());
    }
    QVERIFY(accessible(content->items().first())->state().selected);
    QCOMPARE(accessible(window.navigation()->closeButton())->role(), QAccessible::Button);
    QVERIFY(!accessible(window.navigation()->closeButton())->text(QAccessible::Name).isEmpty());
}

// Drives one window with key presses only. The steps follow on from each other: each one starts
// with the focus and the selection the step before has left.
void TestDkLoginTypeAccess::typesByKeyboard() {
    DkLoginMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Keyboard focus goes only to the active window, so QApplication::focusWidget() is of no use
    // before this has succeeded.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    DkLoginContentView* content = window.contentView();
    const QList<DkLoginTypeItem*> items = content->items();
    auto* access = content->findChild<DkLoginTypeAccess*>();
    QVERIFY(access);
    // Coming to the front draws no mark.
    QCoreApplication::processEvents();
    QVERIFY(!access->focusMark()->isVisible());

    // Tab reaches the first type, then the next.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    // Other widgets may come first in the tab order. The limit of ten makes an unreachable type
    // fail the comparison below instead of looping for ever.
    for (int i = 0; i < 10 && QApplication::focusWidget() != items.first(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), items.first());
    QVERIFY(access->focusMark()->isVisible());
    QCOMPARE(access->focusMark()->geometry(), items.first()->geometry());
    QTest::keyClick(items.first(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), items.at(1));
    QVERIFY(items.first()->isSelected()); // Tab moves the keyboard, it chooses nothing

    // Enter chooses; the arrows choose the neighbour and stop at the ends.
    QTest::keyClick(items.at(1), Qt::Key_Return);
    QVERIFY(items.at(1)->isSelected());
    QCOMPARE(content->currentPage(), content->pageOf(items.at(1)));
    // Unlike Tab, an arrow moves focus and selection together, and the page and the mark have to
    // follow.
    QTest::keyClick(items.at(1), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), items.at(2));
    QVERIFY(items.at(2)->isSelected());
    QVERIFY(!items.at(1)->isSelected());
    QCOMPARE(content->currentPage(), content->pageOf(items.at(2)));
    QCOMPARE(access->focusMark()->geometry(), items.at(2)->geometry());
    // The first press goes from item 2 to item 3; the second finds no neighbour there and must
    // change nothing.
    QTest::keyClick(items.at(2), Qt::Key_Right);
    QTest::keyClick(items.at(3), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), items.at(3));
    QVERIFY(items.at(3)->isSelected());
    // Three presses lead from item 3 back to item 0, and the other two show that the selection
    // does not wrap round.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), items.first());
    QVERIFY(items.first()->isSelected());
    // The state given to screen readers has to follow the selection, not only be right at the
    // start.
    QVERIFY(accessible(items.first())->state().selected);
}

QTEST_MAIN(TestDkLoginTypeAccess)
#include "tst_dklogintypeaccess.moc"
