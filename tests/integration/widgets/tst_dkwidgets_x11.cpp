// Small widgets on a real X server (Xvfb) without a compositing manager, where the
// transparent pixels of translucent windows would show black.
#include "dkcompositing.h"
#include "dktoast.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>

class TestDkWidgetsX11 : public QObject {
    Q_OBJECT

private slots:
    void toastCutToItsLabel();
};

void TestDkWidgetsX11::toastCutToItsLabel() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    if (DkCompositing::isActive())
        QSKIP("a compositing manager runs on this display");

    QWidget below(nullptr, Qt::FramelessWindowHint);
    below.setStyleSheet(QStringLiteral("background: #FFFFFF;"));
    below.setGeometry(200, 200, 400, 300);
    below.show();
    QVERIFY(QTest::qWaitForWindowExposed(&below));

    DkToast toast;
    toast.setMessageVDuration(QStringLiteral("已复制"), QPoint(400, 350), 20000);
    QVERIFY(QTest::qWaitForWindowExposed(&toast));
    auto* label = toast.findChild<QLabel*>();
    QVERIFY(label);
    QTRY_VERIFY(!toast.mask().isEmpty());
    QCOMPARE(toast.mask(), QRegion(label->geometry()));
    QVERIFY(label->width() < toast.width());

    // The toast's corner shows the white window below it, not black.
    const QPoint corner = toast.geometry().topLeft() + QPoint(2, 2);
    const auto cornerIsWhite = [&] {
        const QImage shot = toast.screen()->grabWindow(0, corner.x(), corner.y(), 1, 1).toImage();
        return shot.pixelColor(0, 0) == QColor(Qt::white);
    };
    QTRY_VERIFY(cornerIsWhite());
}

QTEST_MAIN(TestDkWidgetsX11)
#include "tst_dkwidgets_x11.moc"
