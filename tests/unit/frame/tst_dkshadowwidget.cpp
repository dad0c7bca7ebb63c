#include "dkshadowwidget.h"

#include <QScreen>
#include <QtTest>

namespace {

class CountingShadowWidget : public DkShadowWidget {
public:
    CountingShadowWidget() { setWindowFlags(Qt::FramelessWindowHint); }
    int resizing = 0;
    void onBorderResizing() override { ++resizing; }
};

} // namespace

class TestDkShadowWidget : public QObject {
    Q_OBJECT

private slots:
    void ownsBorderAroundItself();
    void borderMovesReachTheHook();
    void setResizable();
    void maximizedFillsWorkArea_data();
    void maximizedFillsWorkArea();
    void restoreShowsBorderAtNewPlace();
    void showWithFade();
    void screenGeometry();
};

void TestDkShadowWidget::ownsBorderAroundItself() {
    CountingShadowWidget widget;
    widget.setGeometry(100, 100, 800, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.shadowBorder()->target(), &widget);
    QVERIFY(widget.shadowBorder()->isVisible());
    QCOMPARE(widget.shadowBorder()->geometry(), QRect(83, 83, 834, 634));
}

void TestDkShadowWidget::borderMovesReachTheHook() {
    CountingShadowWidget widget;
    widget.setGeometry(100, 100, 800, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.shadowBorder()));
    QTest::mouseMove(widget.shadowBorder(), QPoint(3, 300));
    QTRY_COMPARE(widget.resizing, 1);
    QTest::mouseMove(widget.shadowBorder(), QPoint(4, 301));
    QTRY_COMPARE(widget.resizing, 2);
}

void TestDkShadowWidget::setResizable() {
    CountingShadowWidget widget;
    QVERIFY(widget.shadowBorder()->isResizable());
    widget.setResizable(false);
    QVERIFY(!widget.shadowBorder()->isResizable());
    widget.setResizable(true);
    QVERIFY(widget.shadowBorder()->isResizable());
}

void TestDkShadowWidget::maximizedFillsWorkArea_data() {
    QTest::addColumn<int>("slack");
    QTest::newRow("small window") << -1;
    QTest::newRow("as large as the work area") << 0;
    QTest::newRow("within 2 pixels of it") << 2;
}

void TestDkShadowWidget::maximizedFillsWorkArea() {
    QFETCH(int, slack);
    CountingShadowWidget widget;
    const QRect work = DkShadowWidget::maximizedGeometryOf(&widget);
    QVERIFY(work.isValid());
    if (slack < 0)
        widget.setGeometry(100, 100, 800, 600);
    else
        widget.setGeometry(work.adjusted(slack, slack, 0, 0));
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    widget.showMaximized();
    QTRY_VERIFY(widget.isMaximized());
    QTRY_COMPARE(widget.geometry(), work);
    QVERIFY(!widget.shadowBorder()->isVisible());
}

void TestDkShadowWidget::restoreShowsBorderAtNewPlace() {
    CountingShadowWidget widget;
    widget.setGeometry(100, 100, 800, 600);
    widget.show();
    widget.showMaximized();
    QTRY_VERIFY(widget.isMaximized());
    QVERIFY(!widget.shadowBorder()->isVisible());

    widget.showNormal();
    QTRY_VERIFY(widget.shadowBorder()->isVisible());
    widget.move(40, 50);
    QTRY_COMPARE(widget.shadowBorder()->geometry(), QRect(QPoint(23, 33), widget.size() + QSize(34, 34)));
}

void TestDkShadowWidget::showWithFade() {
    CountingShadowWidget widget;
    widget.setGeometry(100, 100, 300, 200);
    widget.setWindowOpacity(0.2);
    widget.showWithFade();
    QVERIFY(widget.isVisible());
    QVERIFY(widget.windowOpacity() < 1.0);
    QVERIFY(widget.windowOpacity() >= 0.49);
    QTRY_COMPARE(widget.windowOpacity(), 1.0);
}

void TestDkShadowWidget::screenGeometry() {
    QWidget widget;
    QCOMPARE(DkShadowWidget::screenGeometryOf(&widget), widget.screen()->geometry());
    QCOMPARE(DkShadowWidget::screenGeometryOf(nullptr), QGuiApplication::primaryScreen()->geometry());
    QCOMPARE(DkShadowWidget::maximizedGeometryOf(&widget), widget.screen()->availableGeometry());
}

QTEST_MAIN(TestDkShadowWidget)
#include "tst_dkshadowwidget.moc"
