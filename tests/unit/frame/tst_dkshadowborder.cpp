#include "dkframerules.h"
#include "dkroundshadowborder.h"
#include "dkshadowborder.h"
#include "idkshadowborderresize.h"

#include <QImage>
#include <QScreen>
#include <QtTest>

namespace {

struct CountingListener : IDkShadowBorderResize {
    int calls = 0;
    void borderResizing() override { ++calls; }
};

QWidget* makeTarget(const QRect& geometry) {
    auto* target = new QWidget(nullptr, Qt::FramelessWindowHint);
    target->setGeometry(geometry);
    return target;
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

// Counts the repaints the border is sent.
struct BorderRepaints : QObject {
    int repaints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            ++repaints;
        return false;
    }
};

} // namespace

class TestDkShadowBorder : public QObject {
    Q_OBJECT

private slots:
    void followsTarget();
    void zoneOfPress_data();
    void zoneOfPress();
    void notResizable();
    void listenerOnEveryMove();
    void hiddenWithTarget();
    void hiddenWhileMaximized();
    void roundBorderIgnoresMaximized();
    void onlyTheRingTakesTheMouse();
    void paintsLayersOutwards();
    void activationDoesNotRepaint();
    void nullTarget();
};

void TestDkShadowBorder::followsTarget() {
    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 800, 600)));
    DkShadowBorder border(target.data());
    QVERIFY(!border.isVisible()); // nothing to surround yet

    target->show();
    QVERIFY(QTest::qWaitForWindowExposed(target.data()));
    QVERIFY(border.isVisible());
    QCOMPARE(border.geometry(), QRect(83, 83, 834, 634));

    target->move(300, 200);
    QTRY_COMPARE(border.geometry().topLeft(), QPoint(283, 183));
    target->resize(400, 300);
    QTRY_COMPARE(border.geometry(), QRect(283, 183, 434, 334));

    QVERIFY(border.windowFlags().testFlag(Qt::Tool));
    QVERIFY(border.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(border.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(border.focusPolicy(), Qt::NoFocus);
}

void TestDkShadowBorder::zoneOfPress_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("cursor");

    QTest::newRow("top-left") << QPoint(5, 5) << 0xF004 << int(Qt::SizeFDiagCursor);
    QTest::newRow("top") << QPoint(417, 5) << 0xF003 << int(Qt::SizeVerCursor);
    QTest::newRow("top-right") << QPoint(828, 5) << 0xF005 << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << QPoint(5, 317) << 0xF001 << int(Qt::SizeHorCursor);
    QTest::newRow("right") << QPoint(828, 317) << 0xF002 << int(Qt::SizeHorCursor);
    QTest::newRow("bottom-left") << QPoint(5, 628) << 0xF007 << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom") << QPoint(417, 628) << 0xF006 << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-right") << QPoint(828, 628) << 0xF008 << int(Qt::SizeFDiagCursor);
}

void TestDkShadowBorder::zoneOfPress() {
    QFETCH(QPoint, pos);
    QFETCH(int, command);
    QFETCH(int, cursor);

    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 800, 600)));
    DkShadowBorder border(target.data());
    target->show();
    QVERIFY(QTest::qWaitForWindowExposed(&border));

    QTest::mouseMove(&border, pos);
    QTRY_COMPARE(border.hoverCommand(), command);
    QCOMPARE(int(border.cursor().shape()), cursor);

    QTest::mousePress(&border, Qt::LeftButton, {}, pos);
    QCOMPARE(border.pressedCommand(), command);
    QTest::mouseRelease(&border, Qt::LeftButton, {}, pos);
    QCOMPARE(border.pressedCommand(), 0);

    // A right press starts nothing.
    QTest::mousePress(&border, Qt::RightButton, {}, pos);
    QCOMPARE(border.pressedCommand(), 0);
    QTest::mouseRelease(&border, Qt::RightButton, {}, pos);
}

void TestDkShadowBorder::notResizable() {
    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 800, 600)));
    DkShadowBorder border(target.data());
    target->show();
    QVERIFY(QTest::qWaitForWindowExposed(&border));

    QTest::mouseMove(&border, QPoint(5, 5));
    QTRY_COMPARE(border.hoverCommand(), 0xF004);
    border.setResizable(false);
    QCOMPARE(border.hoverCommand(), 0);
    QTest::mouseMove(&border, QPoint(417, 628));
    QTest::mousePress(&border, Qt::LeftButton, {}, QPoint(417, 628));
    QCOMPARE(border.hoverCommand(), 0);
    QCOMPARE(border.pressedCommand(), 0);
    QCOMPARE(border.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseRelease(&border, Qt::LeftButton, {}, QPoint(417, 628));
}

void TestDkShadowBorder::listenerOnEveryMove() {
    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 800, 600)));
    DkShadowBorder border(target.data());
    CountingListener listener;
    border.setResizeListener(&listener);
    target->show();
    QVERIFY(QTest::qWaitForWindowExposed(&border));

    QTest::mouseMove(&border, QPoint(5, 300));
    QTRY_COMPARE(listener.calls, 1);
    border.setResizable(false);
    QTest::mouseMove(&border, QPoint(6, 301));
    QTRY_COMPARE(listener.calls, 2);
    border.setResizeListener(nullptr);
    QTest::mouseMove(&border, QPoint(5, 300));
    QTest::qWait(0);
    QCOMPARE(listener.calls, 2);
}

void TestDkShadowBorder::hiddenWithTarget() {
    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 800, 600)));
    DkShadowBorder border(target.data());
    target->show();
    QVERIFY(border.isVisible());

    target->hide();
    QVERIFY(!border.isVisible());
    target->move(150, 120); // moved while hidden
    QVERIFY(!border.isVisible());
    target->show();
    QVERIFY(border.isVisible());
    QCOMPARE(border.geometry(), QRect(133, 103, 834, 634));

    target->showMinimized();
    QTRY_VERIFY(!border.isVisible());
    target->showNormal();
    QTRY_VERIFY(border.isVisible());
}

void TestDkShadowBorder::hiddenWhileMaximized() {
    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 800, 600)));
    DkShadowBorder border(target.data());
    target->show();
    QVERIFY(QTest::qWaitForWindowExposed(target.data()));
    QVERIFY(border.isVisible());

    target->showMaximized();
    QTRY_VERIFY(target->isMaximized());
    QVERIFY(!border.isVisible());

    target->showNormal();
    QTRY_VERIFY(border.isVisible());
    target->setGeometry(200, 150, 640, 480);
    QTRY_COMPARE(border.geometry(), QRect(183, 133, 674, 514));
}

void TestDkShadowBorder::roundBorderIgnoresMaximized() {
    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 800, 600)));
    DkRoundShadowBorder border(target.data());
    target->show();
    QVERIFY(border.isVisible());
    QCOMPARE(border.geometry(), QRect(80, 80, 840, 640));

    target->showMaximized();
    QTRY_VERIFY(target->isMaximized());
    QTRY_COMPARE(border.geometry(), DkFrameRules::borderGeometry(target->geometry(), 20));
    QVERIFY(border.isVisible());
}

void TestDkShadowBorder::onlyTheRingTakesTheMouse() {
    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 800, 600)));
    DkShadowBorder border(target.data());
    target->show();
    const QRegion mask = border.mask();
    QVERIFY(mask.contains(QPoint(5, 5)));
    QVERIFY(mask.contains(QPoint(833, 633)));
    QVERIFY(mask.contains(QPoint(16, 300)));
    QVERIFY(mask.contains(QPoint(17, 300))); // the outline on the target's first column
    QVERIFY(!mask.contains(QPoint(18, 18)));
    QVERIFY(!mask.contains(QPoint(417, 317)));
    QVERIFY(!mask.contains(QPoint(816, 616))); // the target's last pixel
    QVERIFY(mask.contains(QPoint(817, 617)));

    target->resize(300, 200);
    QTRY_VERIFY(!border.mask().contains(QPoint(316, 216)));
    QVERIFY(border.mask().contains(QPoint(17, 17)));
    QVERIFY(border.mask().contains(QPoint(317, 217)));
}

void TestDkShadowBorder::paintsLayersOutwards() {
    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 400, 300)));
    DkShadowBorder border(target.data());
    target->show();

    QImage image(border.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    border.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    const int y = 17 + 150;
    // The outline on the window's edge, in its grey-blue.
    const QColor outline = image.pixelColor(17, y);
    QVERIFY2(outline.alpha() > 0, "no outline");
    QVERIFY(outline.blue() > outline.red());
    // The shadow fades from the window outwards and nothing is drawn over the window.
    QVERIFY(alphaAt(image, 16, y) > 0);
    QVERIFY(alphaAt(image, 16, y) > alphaAt(image, 6, y));
    QVERIFY(alphaAt(image, 6, y) >= alphaAt(image, 0, y));
    QCOMPARE(alphaAt(image, 0, y), 0);
    QCOMPARE(alphaAt(image, 100, y), 0);
    QCOMPARE(alphaAt(image, 17 + 200, 17 + 150), 0);
    // Right side mirrors the left.
    QVERIFY(qAbs(alphaAt(image, 17 + 400 + 1, y) - alphaAt(image, 16, y)) <= 2);
    QVERIFY(alphaAt(image, 17 + 400 + 1, y) > alphaAt(image, 17 + 400 + 11, y));
}

// The border's painting does not depend on the target's activation.
void TestDkShadowBorder::activationDoesNotRepaint() {
    QScopedPointer<QWidget> target(makeTarget(QRect(100, 100, 400, 300)));
    DkShadowBorder border(target.data());
    target->show();
    QVERIFY(QTest::qWaitForWindowExposed(target.data()));
    QCoreApplication::sendPostedEvents();
    BorderRepaints events;
    border.installEventFilter(&events);
    border.update(); // the counting itself works
    QCoreApplication::sendPostedEvents();
    QVERIFY(events.repaints > 0);

    events.repaints = 0;
    for (QEvent::Type type : {QEvent::WindowActivate, QEvent::WindowDeactivate}) {
        QEvent event(type);
        QCoreApplication::sendEvent(target.data(), &event);
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(events.repaints, 0);
}

void TestDkShadowBorder::nullTarget() {
    DkShadowBorder border(nullptr);
    border.syncGeometry();
    QVERIFY(!border.isVisible());
    QTest::mouseMove(&border, QPoint(1, 1));
    QTest::mousePress(&border, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(border.pressedCommand(), 0);
    QTest::mouseRelease(&border, Qt::LeftButton, {}, QPoint(1, 1));
}

QTEST_MAIN(TestDkShadowBorder)
#include "tst_dkshadowborder.moc"
