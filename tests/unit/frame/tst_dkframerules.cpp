#include "dkframerules.h"

#include <QtTest>

using namespace DkFrameRules;

class TestDkFrameRules : public QObject {
    Q_OBJECT

private slots:
    void commandAt_data();
    void commandAt();
    void cursorAndEdges_data();
    void cursorAndEdges();
    void unknownCommand();
    void borderGeometry_data();
    void borderGeometry();
    void autoHideTaskbar_data();
    void autoHideTaskbar();
};

void TestDkFrameRules::commandAt_data() {
    QTest::addColumn<QSize>("border");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("command");

    // The border of an 800 x 600 window: 834 x 634, last pixel (833, 633).
    const QSize b(834, 634);
    QTest::newRow("5 px inside top-left") << b << 17 << QPoint(5, 5) << int(ResizeTopLeft);
    QTest::newRow("5 px inside top") << b << 17 << QPoint(417, 5) << int(ResizeTop);
    QTest::newRow("5 px inside top-right") << b << 17 << QPoint(828, 5) << int(ResizeTopRight);
    QTest::newRow("5 px inside left") << b << 17 << QPoint(5, 317) << int(ResizeLeft);
    QTest::newRow("5 px inside right") << b << 17 << QPoint(828, 317) << int(ResizeRight);
    QTest::newRow("5 px inside bottom-left") << b << 17 << QPoint(5, 628) << int(ResizeBottomLeft);
    QTest::newRow("5 px inside bottom") << b << 17 << QPoint(417, 628) << int(ResizeBottom);
    QTest::newRow("5 px inside bottom-right") << b << 17 << QPoint(828, 628) << int(ResizeBottomRight);
    QTest::newRow("middle") << b << 17 << QPoint(417, 317) << int(NoResize);

    QTest::newRow("origin") << b << 17 << QPoint(0, 0) << int(ResizeTopLeft);
    QTest::newRow("last pixel") << b << 17 << QPoint(833, 633) << int(ResizeBottomRight);
    QTest::newRow("inner top-left bound included") << b << 17 << QPoint(17, 17) << int(ResizeTopLeft);
    QTest::newRow("one past inner top-left") << b << 17 << QPoint(18, 18) << int(NoResize);
    QTest::newRow("inner right bound included") << b << 17 << QPoint(816, 300) << int(ResizeRight);
    QTest::newRow("one before inner right") << b << 17 << QPoint(815, 300) << int(NoResize);
    QTest::newRow("inner bottom bound included") << b << 17 << QPoint(300, 616) << int(ResizeBottom);
    QTest::newRow("top row, left column bound") << b << 17 << QPoint(17, 3) << int(ResizeTopLeft);
    QTest::newRow("top row, one right of it") << b << 17 << QPoint(18, 3) << int(ResizeTop);

    // The rounded border of a 300 x 200 pop-up: 340 x 240.
    const QSize r(340, 240);
    QTest::newRow("round: 5 px inside top-left") << r << 20 << QPoint(5, 5) << int(ResizeTopLeft);
    QTest::newRow("round: 19 px inside right") << r << 20 << QPoint(320, 120) << int(ResizeRight);
    QTest::newRow("round: 21 px inside left") << r << 20 << QPoint(21, 120) << int(NoResize);
    QTest::newRow("round: 5 px inside bottom-right") << r << 20 << QPoint(334, 234) << int(ResizeBottomRight);
}

void TestDkFrameRules::commandAt() {
    QFETCH(QSize, border);
    QFETCH(int, margin);
    QFETCH(QPoint, pos);
    QFETCH(int, command);
    QCOMPARE(resizeCommandAt(border, margin, pos), command);
}

void TestDkFrameRules::cursorAndEdges_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("edges");

    QTest::newRow("top-left") << 0xF004 << int(Qt::SizeFDiagCursor) << int(Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("top") << 0xF003 << int(Qt::SizeVerCursor) << int(Qt::TopEdge);
    QTest::newRow("top-right") << 0xF005 << int(Qt::SizeBDiagCursor) << int(Qt::TopEdge | Qt::RightEdge);
    QTest::newRow("left") << 0xF001 << int(Qt::SizeHorCursor) << int(Qt::LeftEdge);
    QTest::newRow("none") << 0 << int(Qt::ArrowCursor) << 0;
    QTest::newRow("right") << 0xF002 << int(Qt::SizeHorCursor) << int(Qt::RightEdge);
    QTest::newRow("bottom-left") << 0xF007 << int(Qt::SizeBDiagCursor) << int(Qt::BottomEdge | Qt::LeftEdge);
    QTest::newRow("bottom") << 0xF006 << int(Qt::SizeVerCursor) << int(Qt::BottomEdge);
    QTest::newRow("bottom-right") << 0xF008 << int(Qt::SizeFDiagCursor)
                                  << int(Qt::BottomEdge | Qt::RightEdge);
}

void TestDkFrameRules::cursorAndEdges() {
    QFETCH(int, command);
    QFETCH(int, cursor);
    QFETCH(int, edges);
    QCOMPARE(int(cursorForCommand(command)), cursor);
    QCOMPARE(int(edgesForCommand(command)), edges);
}

void TestDkFrameRules::unknownCommand() {
    // The system's move command and other values are no resize.
    for (int command : {0xF000, 0xF009, 0xF012, -1}) {
        QCOMPARE(cursorForCommand(command), Qt::ArrowCursor);
        QCOMPARE(edgesForCommand(command), Qt::Edges());
    }
}

void TestDkFrameRules::borderGeometry_data() {
    QTest::addColumn<QRect>("target");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QRect>("border");

    QTest::newRow("800 x 600 at (100, 100)") << QRect(100, 100, 800, 600) << 17 << QRect(83, 83, 834, 634);
    QTest::newRow("round, 800 x 600 at (100, 100)")
        << QRect(100, 100, 800, 600) << 20 << QRect(80, 80, 840, 640);
    QTest::newRow("at the screen's corner") << QRect(0, 0, 300, 200) << 17 << QRect(-17, -17, 334, 234);
}

void TestDkFrameRules::borderGeometry() {
    QFETCH(QRect, target);
    QFETCH(int, margin);
    QFETCH(QRect, border);
    QCOMPARE(DkFrameRules::borderGeometry(target, margin), border);
}

void TestDkFrameRules::autoHideTaskbar_data() {
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QRect>("taskbar");
    QTest::addColumn<QRect>("result");

    // With a taskbar that hides itself the work area is the whole 1920 x 1080 monitor.
    const QRect monitor(0, 0, 1920, 1080);
    QTest::newRow("bottom: last row left free")
        << monitor << QRect(0, 1040, 1920, 40) << QRect(0, 0, 1920, 1079);
    QTest::newRow("bottom, slid below the monitor")
        << monitor << QRect(0, 1078, 1920, 40) << QRect(0, 0, 1920, 1079);
    QTest::newRow("left: first column left free")
        << monitor << QRect(0, 0, 62, 1080) << QRect(1, 0, 1919, 1080);
    QTest::newRow("left, slid off the monitor")
        << monitor << QRect(-60, 0, 62, 1080) << QRect(1, 0, 1919, 1080);
    QTest::newRow("right: last column left free")
        << monitor << QRect(1858, 0, 62, 1080) << QRect(0, 0, 1919, 1080);
    QTest::newRow("top: first row left free") << monitor << QRect(0, 0, 1920, 40) << QRect(0, 1, 1920, 1079);
    QTest::newRow("no taskbar found") << monitor << QRect() << monitor;
    QTest::newRow("floating in the middle") << monitor << QRect(500, 500, 300, 40) << monitor;

    const QRect second(1920, 0, 1600, 900);
    QTest::newRow("second monitor, bottom")
        << second << QRect(1920, 860, 1600, 40) << QRect(1920, 0, 1600, 899);
    QTest::newRow("bar on the other monitor") << second << QRect(0, 1040, 1920, 40) << second;
}

void TestDkFrameRules::autoHideTaskbar() {
    QFETCH(QRect, workArea);
    QFETCH(QRect, taskbar);
    QFETCH(QRect, result);
    QCOMPARE(workAreaForAutoHideTaskbar(workArea, taskbar), result);
}

QTEST_APPLESS_MAIN(TestDkFrameRules)
#include "tst_dkframerules.moc"
