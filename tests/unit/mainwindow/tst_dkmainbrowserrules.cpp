#include "dkmainbrowserrules.h"
#include "dkmultinavigationrules.h"

#include <QTest>

using namespace DkNavigationRules;

class TestDkMainBrowserRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstShowGeometry_data();
    void firstShowGeometry();
    void indexAfterClosingCurrent_data();
    void indexAfterClosingCurrent();
    void canAddTab_data();
    void canAddTab();
    void clampGhost_data();
    void clampGhost();
    void halfWidthRule_data();
    void halfWidthRule();
    void containsInclusive();
    void tabShortcutAction_data();
    void tabShortcutAction();
    void tabCycling_data();
    void tabCycling();
    void urls();
};

void TestDkMainBrowserRules::firstShowGeometry_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("1920x1080 at 96 dpi") << QRect(0, 0, 1920, 1080) << 1.0 << QRect(360, 81, 1200, 918);
    QTest::newRow("1366x768 at 96 dpi") << QRect(0, 0, 1366, 768) << 1.0 << QRect(102, 58, 1161, 652);
    QTest::newRow("2560x1440 at 1.0") << QRect(0, 0, 2560, 1440) << 1.0 << QRect(680, 255, 1200, 930);
    // 1800 x 1395 do not fit: 85% of the screen is 1632 x 918.
    QTest::newRow("1920x1080 at 1.5") << QRect(0, 0, 1920, 1080) << 1.5 << QRect(144, 81, 1632, 918);
    QTest::newRow("2560x1440 at 1.5") << QRect(0, 0, 2560, 1440) << 1.5 << QRect(380, 108, 1800, 1224);
    QTest::newRow("3840x2160 at 2.0") << QRect(0, 0, 3840, 2160) << 2.0 << QRect(720, 162, 2400, 1836);
    QTest::newRow("second screen on the left")
        << QRect(-1920, 0, 1920, 1080) << 1.0 << QRect(-1560, 81, 1200, 918);
    QTest::newRow("left and above the primary")
        << QRect(-1366, -768, 1366, 768) << 1.0 << QRect(-1264, -710, 1161, 652);
    QTest::newRow("screen to the right, lower")
        << QRect(1920, 200, 1280, 1024) << 1.0 << QRect(1920 + 96, 200 + 77, 1088, 870);
    QTest::newRow("small screen") << QRect(0, 0, 800, 600) << 1.0 << QRect(60, 45, 680, 510);
}

void TestDkMainBrowserRules::firstShowGeometry() {
    QFETCH(QRect, screen);
    QFETCH(qreal, scale);
    QFETCH(QRect, expected);
    QCOMPARE(DkMainBrowserRules::firstShowGeometry(screen, scale), expected);
}

void TestDkMainBrowserRules::indexAfterClosingCurrent_data() {
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<int>("expected");
    QTest::newRow("index 3 of 5: the left neighbour") << 3 << 4 << 2;
    QTest::newRow("index 0: the new first") << 0 << 3 << 0;
    QTest::newRow("index 0, nothing left") << 0 << 0 << -1;
    QTest::newRow("the last one") << 4 << 4 << 3;
    QTest::newRow("index 1 of 2") << 1 << 1 << 0;
    QTest::newRow("no item") << -1 << 3 << -1;
    QTest::newRow("beyond the count") << 5 << 3 << -1;
}

void TestDkMainBrowserRules::indexAfterClosingCurrent() {
    QFETCH(int, removed);
    QFETCH(int, countAfter);
    QFETCH(int, expected);
    QCOMPARE(DkMainBrowserRules::indexAfterClosingCurrent(removed, countAfter), expected);
}

void TestDkMainBrowserRules::canAddTab_data() {
    QTest::addColumn<int>("stripWidth");
    QTest::addColumn<int>("items");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("expected");
    // 1200 - 28 - 3 x 36 - 148 = 916 at 96 dpi.
    QTest::newRow("1200, 12 items: 76") << 1200 << 12 << 1.0 << true;
    QTest::newRow("1200, 13 items: 70") << 1200 << 13 << 1.0 << false;
    QTest::newRow("1200, home only") << 1200 << 1 << 1.0 << true;
    QTest::newRow("1027 (minimum window), 11 items: 743/11 = 67") << 1027 << 11 << 1.0 << false;
    QTest::newRow("1027, 9 items: 743/9 = 82") << 1027 << 9 << 1.0 << true;
    QTest::newRow("1920, 22 items: 1636/22 = 74") << 1920 << 22 << 1.0 << false;
    QTest::newRow("1920, 21 items: 1636/21 = 77") << 1920 << 21 << 1.0 << true;
    QTest::newRow("narrower than the fixed parts") << 300 << 1 << 1.0 << false;
    // At 1.5 every length is scaled: 1800 - 42 - 162 - 222 = 1374; 1374 / 12 = 114 = 76 x 1.5.
    QTest::newRow("1800 at 1.5, 12 items") << 1800 << 12 << 1.5 << true;
    QTest::newRow("1800 at 1.5, 13 items") << 1800 << 13 << 1.5 << false;
}

void TestDkMainBrowserRules::canAddTab() {
    QFETCH(int, stripWidth);
    QFETCH(int, items);
    QFETCH(qreal, scale);
    QFETCH(bool, expected);
    const auto s = [scale](int v) { return int(v * scale); };
    QCOMPARE(DkNavigationRules::canAddTab(stripWidth, s(28), 3 * s(36), s(148), items, s(76)), expected);
}

void TestDkMainBrowserRules::clampGhost_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("expectedX");
    QTest::addColumn<bool>("clamped");
    // Limits 212 and 800.
    QTest::newRow("between") << 400 << 400 << false;
    QTest::newRow("on the left limit") << 212 << 212 << false;
    QTest::newRow("left of it") << 100 << 212 << true;
    QTest::newRow("far left") << -500 << 212 << true;
    QTest::newRow("on the right limit") << 800 << 800 << false;
    QTest::newRow("right of it") << 801 << 800 << true;
}

void TestDkMainBrowserRules::clampGhost() {
    QFETCH(int, x);
    QFETCH(int, expectedX);
    QFETCH(bool, clamped);
    const GhostPlace place = DkNavigationRules::clampGhost(x, 212, 800);
    QCOMPARE(place.x, expectedX);
    QCOMPARE(place.clamped, clamped);
}

void TestDkMainBrowserRules::halfWidthRule_data() {
    QTest::addColumn<int>("gx");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("right");
    // Target at x 300, 101 wide: its half is 50 (integer division), its right edge 401.
    QTest::newRow("left edge") << 300 << true << false;
    QTest::newRow("inside the left half") << 349 << true << false;
    QTest::newRow("the middle counts for both") << 350 << true << true;
    QTest::newRow("just past the middle") << 351 << false << true;
    QTest::newRow("right edge") << 401 << false << true;
    QTest::newRow("outside on the right") << 402 << false << false;
    QTest::newRow("outside on the left") << 299 << false << false;
}

void TestDkMainBrowserRules::halfWidthRule() {
    QFETCH(int, gx);
    QFETCH(bool, left);
    QFETCH(bool, right);
    const QRect target(300, 0, 101, 38);
    QCOMPARE(takesPlaceMovingLeft(target, gx), left);
    QCOMPARE(takesPlaceMovingRight(target, gx), right);
}

void TestDkMainBrowserRules::containsInclusive() {
    const QRect r(10, 0, 100, 44);
    QVERIFY(DkNavigationRules::containsInclusive(r, QPoint(10, 0)));
    QVERIFY(DkNavigationRules::containsInclusive(r, QPoint(110, 44)));
    QVERIFY(!DkNavigationRules::containsInclusive(r, QPoint(111, 20)));
    QVERIFY(!DkNavigationRules::containsInclusive(r, QPoint(9, 20)));
    QVERIFY(!DkNavigationRules::containsInclusive(r, QPoint(50, 45)));
}

void TestDkMainBrowserRules::tabShortcutAction_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<int>("action");
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("F5") << int(Qt::Key_F5) << none << false << 0;
    QTest::newRow("Ctrl+F5") << int(Qt::Key_F5) << ctrl << false << 0;
    QTest::newRow("Shift+Alt+F5") << int(Qt::Key_F5) << (Qt::ShiftModifier | Qt::AltModifier) << false << 0;
    QTest::newRow("F5 repeated") << int(Qt::Key_F5) << none << true << -1;
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << false << 1;
    QTest::newRow("R") << int(Qt::Key_R) << none << false << -1;
    QTest::newRow("Ctrl+Alt+R") << int(Qt::Key_R) << (Qt::ControlModifier | Qt::AltModifier) << false << -1;
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << ctrl << false << 2;
    QTest::newRow("Ctrl+Shift+W") << int(Qt::Key_W) << ctrlShift << false << -1;
    QTest::newRow("Ctrl+W repeated") << int(Qt::Key_W) << ctrl << true << -1;
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << false << 3;
    QTest::newRow("Ctrl+Alt+Tab") << int(Qt::Key_Tab) << (Qt::ControlModifier | Qt::AltModifier) << false
                                  << -1;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << false << -1;
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Tab) << ctrlShift << false << 4;
    QTest::newRow("Ctrl+Shift+Tab as Backtab") << int(Qt::Key_Backtab) << ctrlShift << false << 4;
    QTest::newRow("Shift+Tab as Backtab")
        << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << -1;
    QTest::newRow("Ctrl+Backtab without Shift") << int(Qt::Key_Backtab) << ctrl << false << -1;
    QTest::newRow("Ctrl+Shift+Alt+Tab") << int(Qt::Key_Tab) << (ctrlShift | Qt::AltModifier) << false << -1;
    QTest::newRow("Ctrl+T") << int(Qt::Key_T) << ctrl << false << -1;
}

void TestDkMainBrowserRules::tabShortcutAction() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, repeat);
    QFETCH(int, action);
    QCOMPARE(DkNavigationRules::tabShortcutAction(key, modifiers, repeat), action);
}

void TestDkMainBrowserRules::tabCycling_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    QTest::newRow("middle") << 1 << 3 << 2 << 0;
    QTest::newRow("last wraps to first") << 2 << 3 << 0 << 1;
    QTest::newRow("first wraps to last") << 0 << 3 << 1 << 2;
    QTest::newRow("two tabs") << 0 << 2 << 1 << 1;
    QTest::newRow("one tab") << 0 << 1 << -1 << -1;
    QTest::newRow("no current tab") << -1 << 3 << -1 << -1;
}

void TestDkMainBrowserRules::tabCycling() {
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(int, next);
    QFETCH(int, previous);
    QCOMPARE(DkNavigationRules::nextTabIndex(current, count), next);
    QCOMPARE(DkNavigationRules::previousTabIndex(current, count), previous);
}

void TestDkMainBrowserRules::urls() {
    QCOMPARE(DkMainBrowserRules::homeUrl(QStringLiteral("https://drive.example:8443"), QStringLiteral("1.5"),
                                         QStringLiteral("12070")),
             QStringLiteral("https://drive.example:8443/?from=loft&v=1.5&channel=12070"));
    QCOMPARE(DkMainBrowserRules::accountUrl(QStringLiteral("http://127.0.0.1:9000")),
             QStringLiteral("http://127.0.0.1:9000/usercenter/apps?hide=logout"));
}

QTEST_GUILESS_MAIN(TestDkMainBrowserRules)
#include "tst_dkmainbrowserrules.moc"
