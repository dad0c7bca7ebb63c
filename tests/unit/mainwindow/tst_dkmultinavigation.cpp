#include "dkclientidentity.h"
#include "dkmasklabel.h"
#include "dkmultitab.h"
#include "dknavationmoveitem.h"
#include "dktabshortcut.h"
#include "mainwindowfixture.h"

#include <QKeyEvent>
#include <QPointer>
#include <QtTest>

namespace {

// Sends a mouse event as the window system does: to the widget under the point, from where
// an ignored press travels up to the strip.
void mouseAt(DkMultiNavigation* strip, QEvent::Type type, const QPoint& p, Qt::MouseButtons buttons) {
    QWidget* target = strip->childAt(p);
    if (!target || type != QEvent::MouseButtonPress)
        target = strip;
    const QPoint local = target->mapFrom(strip, p);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void press(DkMultiNavigation* strip, const QPoint& p) {
    mouseAt(strip, QEvent::MouseButtonPress, p, Qt::LeftButton);
}

void dragTo(DkMultiNavigation* strip, const QPoint& p) {
    mouseAt(strip, QEvent::MouseMove, p, Qt::LeftButton);
}

void release(DkMultiNavigation* strip, const QPoint& p) {
    mouseAt(strip, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

void key(QWidget* widget, int code, Qt::KeyboardModifiers modifiers, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, code, modifiers, QString(), repeat);
    QApplication::sendEvent(widget, &event);
}

QStringList titles(const QList<IDkTabWindow*>& tabs) {
    QStringList names;
    for (IDkTabWindow* tab : tabs)
        names << tab->title();
    return names;
}

/** Home, then documents a, b, c, d; d is current. */
struct StripFixture : MainWindowFixture {
    StripFixture() {
        if (!show())
            qFatal("window not exposed");
        home = openHome();
        for (const char* name : {"a", "b", "c", "d"})
            docs << openDocument(QLatin1String(name));
        settle();
    }
    QStringList stripTitles() const { return titles(strip()->stripTabs()); }
    QStringList stackTitles() const { return titles(window->tabs()); }

    FakeTabWindow* home = nullptr;
    QList<FakeTabWindow*> docs;
};

const QStringList kOpened{QStringLiteral("Corvane文档"), "a", "b", "c", "d"};

} // namespace

class TestDkMultiNavigation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion())); }
    void layout();
    void selectionStyles();
    void selectedItemIsPainted();
    void everyTabHasRoomForItsTitle_data();
    void everyTabHasRoomForItsTitle();
    void dragHalfWidth_data();
    void dragHalfWidth();
    void dragMovesOneItemOnly();
    void dragLimits();
    void homeTabStaysFirst();
    void pressWithoutMoveSelects();
    void moveWithoutButtonEndsDrag();
    void tabClosedDuringDrag();
    void keyFilter_data();
    void keyFilter();
    void ctrlTabFollowsOpeningOrderAfterDrag();
    void shortcutsWithoutTabs();
    void windowButtons();
};

void TestDkMultiNavigation::layout() {
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    QCOMPARE(strip->headLabel()->width(), 28);
    QCOMPARE(strip->itemAt(0)->x(), 64);
    QCOMPARE(strip->itemAt(1)->x(), 64 + DkMultiNavigation::homeTabWidth());
    for (QPushButton* button : {strip->minimizeButton(), strip->maximizeButton(), strip->closeButton()})
        QCOMPARE(button->size(), QSize(36, 32));
    QCOMPARE(strip->closeButton()->geometry().right(), strip->width() - 1);
    for (int i = 1; i < strip->count(); ++i) {
        QVERIFY(strip->itemAt(i)->width() >= DkMultiNavigation::minTabWidth());
        QVERIFY(strip->itemAt(i)->width() <= DkMultiNavigation::maxTabWidth());
        QCOMPARE(strip->itemAt(i)->x(), strip->itemAt(i - 1)->geometry().right() + 1);
    }
    QVERIFY(strip->moveItem()->isHidden());
    QCOMPARE(strip->autoFillBackground(), true);
    QCOMPARE(strip->palette().color(QPalette::Window), QColor(0xF5, 0xF5, 0xF5));
}

void TestDkMultiNavigation::selectionStyles() {
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    strip->updateSelection(2, true);
    for (int i = 0; i < strip->count(); ++i)
        QCOMPARE(strip->itemAt(i)->isSelected(), i == 2);
    QVERIFY(strip->itemAt(2)->styleSheet().contains(QLatin1String("background: #FAFAFA")));
    QVERIFY(strip->itemAt(2)->titleLabel()->styleSheet().contains(QLatin1String("#484848")));
    // Left separators everywhere except right of the selected item; a right one on the last.
    QVERIFY(strip->itemAt(1)->leftLine()->styleSheet().contains(QLatin1String(", 255)")));
    QVERIFY(strip->itemAt(3)->leftLine()->styleSheet().contains(QLatin1String(", 0)")));
    QVERIFY(strip->itemAt(1)->rightLine()->styleSheet().contains(QLatin1String(", 0)")));
    QVERIFY(strip->itemAt(4)->rightLine()->styleSheet().contains(QLatin1String(", 255)")));
    QVERIFY(strip->itemAt(4)->styleSheet().contains(QLatin1String("border-bottom: 1px solid #DCDCDC")));

    strip->updateSelection(0, true);
    QVERIFY(strip->itemAt(0)->styleSheet().contains(QLatin1String("background: #FFFFFF")));
    // Out of range: nothing changes.
    strip->updateSelection(9, true);
    strip->updateSelection(-1, true);
    QVERIFY(strip->itemAt(0)->isSelected());
}

void TestDkMultiNavigation::selectedItemIsPainted() {
    StripFixture f;
    // d was selected as it was opened, before it was ever shown: it must look selected too.
    // Grabbed with the strip below, which shows through the item's top margin.
    DkNavigationItem* last = f.strip()->itemAt(4);
    QVERIFY(last->isSelected());
    QImage image = f.strip()->grab(last->geometry()).toImage();
    QCOMPARE(image.pixelColor(0, image.height() / 2), QColor(0xDC, 0xDC, 0xDC));
    QCOMPARE(image.pixelColor(3, image.height() - 3), QColor(0xFA, 0xFA, 0xFA));

    DkNavigationItem* item = f.strip()->itemAt(2);
    f.strip()->updateSelection(2, true);
    image = f.strip()->grab(item->geometry()).toImage();
    const int h = image.height();
    // Borders left, right and on top (6 pixels down), #FAFAFA inside.
    QCOMPARE(image.pixelColor(0, h / 2), QColor(0xDC, 0xDC, 0xDC));
    QCOMPARE(image.pixelColor(image.width() - 1, h / 2), QColor(0xDC, 0xDC, 0xDC));
    QCOMPARE(image.pixelColor(image.width() / 2, 6), QColor(0xDC, 0xDC, 0xDC));
    QCOMPARE(image.pixelColor(image.width() / 2, 3), QColor(0xF5, 0xF5, 0xF5));
    QCOMPARE(image.pixelColor(3, h - 3), QColor(0xFA, 0xFA, 0xFA));

    // Separators: shown left of every normal item except the one right of the selection.
    const auto separatorOf = [&f](int index) {
        QWidget* line = f.strip()->itemAt(index)->leftLine();
        const QPoint centre = line->mapTo(f.strip(), line->rect().center());
        return f.strip()->grab(QRect(centre, QSize(1, 1))).toImage().pixelColor(0, 0);
    };
    QCOMPARE(separatorOf(1), QColor(0xE2, 0xE2, 0xE2));
    QCOMPARE(separatorOf(3), QColor(0xF5, 0xF5, 0xF5));
    QCOMPARE(separatorOf(4), QColor(0xE2, 0xE2, 0xE2));

    f.strip()->updateSelection(3, true);
    image = f.strip()->grab(item->geometry()).toImage();
    QCOMPARE(image.pixelColor(3, h - 3), QColor(0xF5, 0xF5, 0xF5));
    QCOMPARE(image.pixelColor(image.width() / 2, h - 1), QColor(0xDC, 0xDC, 0xDC));
}

void TestDkMultiNavigation::everyTabHasRoomForItsTitle_data() {
    QTest::addColumn<int>("documents");
    QTest::newRow("one, at the widest") << 1;
    QTest::newRow("six") << 6;
    QTest::newRow("eight, narrow") << 8;
    QTest::newRow("as many as fit, at the narrowest") << 99;
}

// However many tabs share the strip, each shows its title beside its icon, whole or ending
// with an ellipsis, and the selected one its close button.
void TestDkMultiNavigation::everyTabHasRoomForItsTitle() {
    QFETCH(int, documents);
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    for (int i = 1; i <= documents && f.openDocument(QStringLiteral("文档%1").arg(i)); ++i) {
    }
    f.strip()->updateSelection(1, true);
    f.settle();
    QVERIFY(f.strip()->count() >= 2);
    for (int i = 0; i < f.strip()->count(); ++i) {
        DkNavigationItem* item = f.item(i);
        const QString title = item->tab()->title();
        const QString shown = item->titleLabel()->text();
        QVERIFY2(
            shown == title ||
                (shown.size() >= 2 && shown.endsWith(QChar(0x2026)) && title.startsWith(shown.chopped(1))),
            qPrintable(QStringLiteral("%1 shows \"%2\" at %3 pixels").arg(title, shown).arg(item->width())));
        const QRect text = item->titleLabel()->geometry();
        QVERIFY(item->titleLabel()->fontMetrics().horizontalAdvance(shown) <=
                item->titleLabel()->contentsRect().width());
        QVERIFY(item->iconLabel()->geometry().right() < text.left());
        QVERIFY(text.right() < item->width());
        // A tab too narrow for the full margins and three glyphs keeps its close button
        // only while selected; the home tab has none.
        constexpr int kRoomyTab = 2 + 50 + 36 + 3 * 14;
        QCOMPARE(item->closeButton()->isVisible(), i == 1 || (i > 0 && item->width() >= kRoomyTab));
        if (item->closeButton()->isVisible()) {
            QVERIFY(text.right() < item->closeButton()->x());
            QVERIFY(item->closeButton()->geometry().right() < item->width());
        }
    }
}

void TestDkMultiNavigation::dragHalfWidth_data() {
    QTest::addColumn<bool>("toLeft");
    QTest::addColumn<bool>("crossHalf");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("left, short of the half") << true << false << kOpened;
    QTest::newRow("left, across the half")
        << true << true << QStringList{QStringLiteral("Corvane文档"), "a", "c", "b", "d"};
    QTest::newRow("right, short of the half") << false << false << kOpened;
    QTest::newRow("right, across the half")
        << false << true << QStringList{QStringLiteral("Corvane文档"), "a", "b", "d", "c"};
}

void TestDkMultiNavigation::dragHalfWidth() {
    QFETCH(bool, toLeft);
    QFETCH(bool, crossHalf);
    QFETCH(QStringList, expected);
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    DkNavigationItem* c = strip->itemAt(3);
    const int neighbourWidth = strip->itemAt(toLeft ? 2 : 4)->width();
    // The ghost's left edge must reach the left neighbour's left half; its right edge the right
    // neighbour's right half.
    const int needed = toLeft ? neighbourWidth - neighbourWidth / 2 : neighbourWidth / 2;
    const int distance = crossHalf ? needed : needed - 1;
    const QPoint start = c->geometry().center();
    press(strip, start);
    QVERIFY(strip->moveItem()->isVisible());
    QCOMPARE(strip->moveItem()->item(), c);
    QVERIFY(!c->isContentVisible());
    QVERIFY(c->text().isEmpty());
    QCOMPARE(c->width(), strip->moveItem()->width());

    const int ghostStart = strip->moveItem()->x();
    dragTo(strip, start + QPoint(toLeft ? -distance : distance, 3));
    QCOMPARE(strip->moveItem()->x(), ghostStart + (toLeft ? -distance : distance));
    QCOMPARE(strip->moveItem()->y(), c->y());
    QCOMPARE(f.stripTitles(), expected);
    QCOMPARE(f.stackTitles(), kOpened);
    for (int i = 0; i < strip->count(); ++i)
        QCOMPARE(strip->mainLayout()->indexOf(strip->itemAt(i)), i + 1);

    release(strip, start);
    QVERIFY(strip->moveItem()->isHidden());
    QVERIFY(c->isContentVisible());
    QCOMPARE(c->text(), QStringLiteral("c"));
    QVERIFY(c->isSelected());
    QCOMPARE(f.window->currentTab(), f.docs.at(2));
}

void TestDkMultiNavigation::dragMovesOneItemOnly() {
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    QList<QPointer<DkNavigationItem>> before;
    for (int i = 0; i < strip->count(); ++i)
        before << strip->itemAt(i);
    // d (index 4) dragged to the far left, step by step: it passes c, b and a, never home.
    const QPoint start = strip->itemAt(4)->geometry().center();
    press(strip, start);
    for (int x = start.x(); x > 0; x -= 7)
        dragTo(strip, QPoint(x, start.y()));
    QCOMPARE(f.stripTitles(), (QStringList{QStringLiteral("Corvane文档"), "d", "a", "b", "c"}));
    release(strip, QPoint(0, start.y()));
    for (const QPointer<DkNavigationItem>& item : before)
        QVERIFY(item); // none rebuilt
    QCOMPARE(strip->itemAt(1), before.at(4).data());
    QCOMPARE(strip->itemAt(2), before.at(1).data());
    QCOMPARE(f.stackTitles(), kOpened);
    QCOMPARE(DkMultiWindowsManager::instance()->tabsInStripOrder(), strip->stripTabs());
}

void TestDkMultiNavigation::dragLimits() {
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    DkNavationMoveItem* ghost = strip->moveItem();
    const int leftLimit = 28 + DkMultiNavigation::homeTabWidth() + 36;

    QPoint start = strip->itemAt(1)->geometry().center() + QPoint(20, 0);
    press(strip, start);
    dragTo(strip, QPoint(-500, start.y()));
    QCOMPARE(ghost->x(), leftLimit);
    // Once held at a limit the ghost follows the cursor by its middle.
    dragTo(strip, QPoint(500, start.y()));
    QCOMPARE(ghost->x(), 500 - ghost->width() / 2);
    release(strip, QPoint(500, start.y()));

    const int last = strip->count() - 1;
    start = strip->itemAt(last)->geometry().center() - QPoint(25, 0);
    press(strip, start);
    dragTo(strip, QPoint(strip->width() + 800, start.y()));
    QCOMPARE(ghost->x(), strip->minimizeButton()->x() - ghost->width());
    dragTo(strip, QPoint(700, start.y()));
    QCOMPARE(ghost->x(), 700 - ghost->width() / 2);
    release(strip, QPoint(700, start.y()));
    QVERIFY(ghost->isHidden());
}

void TestDkMultiNavigation::homeTabStaysFirst() {
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    // The home tab cannot be dragged: the press only selects it.
    const QPoint home = strip->itemAt(0)->geometry().center();
    press(strip, home);
    QVERIFY(strip->moveItem()->isHidden());
    QCOMPARE(f.window->currentTab(), f.home);
    release(strip, home);
    QCOMPARE(f.stripTitles(), kOpened);

    // Nothing is dropped to its left, even with the ghost's edge pushed onto it.
    const QPoint a = strip->itemAt(1)->geometry().center();
    press(strip, a);
    for (int x = a.x(); x > -200; x -= 5)
        dragTo(strip, QPoint(x, a.y()));
    QVERIFY(strip->moveItem()->x() >= strip->itemAt(0)->geometry().right());
    release(strip, a);
    QCOMPARE(f.stripTitles(), kOpened);
}

void TestDkMultiNavigation::pressWithoutMoveSelects() {
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    const QPoint b = strip->itemAt(2)->geometry().center();
    press(strip, b);
    release(strip, b);
    QCOMPARE(f.window->currentTab(), f.docs.at(1));
    QVERIFY(strip->itemAt(2)->isSelected());
    QVERIFY(strip->itemAt(2)->isContentVisible());
    QCOMPARE(f.stripTitles(), kOpened);
    QVERIFY(strip->moveItem()->isHidden());
}

void TestDkMultiNavigation::moveWithoutButtonEndsDrag() {
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    const QPoint b = strip->itemAt(2)->geometry().center();
    press(strip, b);
    QVERIFY(strip->moveItem()->isVisible());
    // The release went elsewhere (another window took the pointer).
    mouseAt(strip, QEvent::MouseMove, b + QPoint(5, 0), Qt::NoButton);
    QVERIFY(strip->moveItem()->isHidden());
    QVERIFY(strip->itemAt(2)->isContentVisible());
}

void TestDkMultiNavigation::tabClosedDuringDrag() {
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    const QPoint b = strip->itemAt(2)->geometry().center();
    press(strip, b);
    // A page closes the dragged tab meanwhile.
    DkMultiWindowsManager::instance()->closeTab(f.docs.at(1));
    QVERIFY(strip->moveItem()->isHidden());
    QCOMPARE(strip->moveItem()->item(), nullptr);
    dragTo(strip, b - QPoint(150, 0));
    release(strip, b);
    QCOMPARE(f.stripTitles(), (QStringList{QStringLiteral("Corvane文档"), "a", "c", "d"}));
}

void TestDkMultiNavigation::keyFilter_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("onHome");
    QTest::addColumn<int>("reloads");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("current");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("F5") << int(Qt::Key_F5) << Qt::KeyboardModifiers() << false << false << 1 << false << "b";
    QTest::newRow("Shift+F5") << int(Qt::Key_F5) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << false
                              << 1 << false << "b";
    QTest::newRow("F5 held down") << int(Qt::Key_F5) << Qt::KeyboardModifiers() << true << false << 0 << false
                                  << "b";
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << false << false << 1 << false << "b";
    QTest::newRow("Ctrl+Shift+R") << int(Qt::Key_R) << ctrlShift << false << false << 0 << false << "b";
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << ctrl << false << false << 0 << true << "a";
    QTest::newRow("Ctrl+Shift+W is not Ctrl+W")
        << int(Qt::Key_W) << ctrlShift << false << false << 0 << false << "b";
    QTest::newRow("Ctrl+W on the home tab")
        << int(Qt::Key_W) << ctrl << false << true << 0 << false << "Corvane文档";
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << false << false << 0 << false << "c";
    QTest::newRow("Ctrl+Shift+Tab (Backtab)")
        << int(Qt::Key_Backtab) << ctrlShift << false << false << 0 << false << "a";
    QTest::newRow("Ctrl+Alt+Tab") << int(Qt::Key_Tab) << (ctrl | Qt::AltModifier) << false << false << 0
                                  << false << "b";
    QTest::newRow("plain W") << int(Qt::Key_W) << Qt::KeyboardModifiers() << false << false << 0 << false
                             << "b";
}

void TestDkMultiNavigation::keyFilter() {
    QFETCH(int, code);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, repeat);
    QFETCH(bool, onHome);
    QFETCH(int, reloads);
    QFETCH(bool, closed);
    QFETCH(QString, current);
    StripFixture f;
    FakeTabWindow* target = onHome ? f.home : f.docs.at(1);
    f.window->activateTab(target);
    QPointer<FakeTabWindow> guard = target;
    key(f.strip(), code, modifiers, repeat);
    QCOMPARE(guard.isNull(), closed);
    if (!closed)
        QCOMPARE(target->reloads, reloads);
    QCOMPARE(f.window->currentTab()->title(), current);
}

void TestDkMultiNavigation::ctrlTabFollowsOpeningOrderAfterDrag() {
    StripFixture f;
    DkMultiNavigation* strip = f.strip();
    // c goes left of b in the strip.
    const QPoint c = strip->itemAt(3)->geometry().center();
    press(strip, c);
    dragTo(strip, c - QPoint(strip->itemAt(2)->width() - 2, 0));
    release(strip, c);
    QCOMPARE(f.stripTitles(), (QStringList{QStringLiteral("Corvane文档"), "a", "c", "b", "d"}));
    QCOMPARE(f.window->currentTab()->title(), QStringLiteral("c"));

    QStringList walked;
    for (int i = 0; i < 5; ++i) {
        key(strip, Qt::Key_Tab, Qt::ControlModifier);
        walked << f.window->currentTab()->title();
    }
    QCOMPARE(walked, (QStringList{"d", QStringLiteral("Corvane文档"), "a", "b", "c"}));
    walked.clear();
    for (int i = 0; i < 3; ++i) {
        handleTabShortcut(4);
        walked << f.window->currentTab()->title();
    }
    QCOMPARE(walked, (QStringList{"b", "a", QStringLiteral("Corvane文档")}));
    // The selected item follows the current tab wherever the strip put it.
    QVERIFY(strip->itemAt(0)->isSelected());
}

void TestDkMultiNavigation::shortcutsWithoutTabs() {
    for (int action = -1; action <= 5; ++action)
        handleTabShortcut(action); // no window
    MainWindowFixture f;
    QVERIFY(f.show());
    for (int action = -1; action <= 5; ++action)
        handleTabShortcut(action); // no tab
    FakeTabWindow* home = f.openHome();
    handleTabShortcut(3);
    handleTabShortcut(4);
    QCOMPARE(f.window->currentTab(), home);
    handleTabShortcut(0);
    handleTabShortcut(1);
    QCOMPARE(home->reloads, 2);
}

void TestDkMultiNavigation::windowButtons() {
    MainWindowFixture f;
    QVERIFY(f.show());
    DkMultiNavigation* strip = f.strip();
    QCOMPARE(strip->maximizeIconName(), QStringLiteral("maximize"));
    QTest::mouseClick(strip->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(f.window->isMaximized());
    QTRY_COMPARE(strip->maximizeIconName(), QStringLiteral("normalize"));
    QTest::mouseClick(strip->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.window->isMaximized());
    QTRY_COMPARE(strip->maximizeIconName(), QStringLiteral("maximize"));
    QTest::mouseClick(strip->minimizeButton(), Qt::LeftButton);
    QTRY_VERIFY(f.window->isMinimized());
    QCOMPARE(strip->maximizeIconName(), QStringLiteral("maximize"));
    f.window->showNormal();
    QTest::mouseClick(strip->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.window->isVisible());
}

QTEST_MAIN(TestDkMultiNavigation)
#include "tst_dkmultinavigation.moc"
