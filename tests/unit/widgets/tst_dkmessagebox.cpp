#include "dkdisplayscale.h"
#include "dkmessagebox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

struct Parts {
    explicit Parts(DkMessageBox& box) {
        for (QPushButton* button : box.findChildren<QPushButton*>()) {
            if (button->toolTip() == QStringLiteral("关闭"))
                close = button;
            else if (button->styleSheet().contains(QStringLiteral("#5186F0")))
                ok = button;
            else
                cancel = button;
        }
        check = box.findChild<QCheckBox*>();
        title = box.findChild<QLabel*>(QStringLiteral("labelOne"));
    }
    QPushButton* close = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QCheckBox* check = nullptr;
    QLabel* title = nullptr;
};

QPixmap icon() {
    QPixmap pixmap(72, 72);
    pixmap.fill(Qt::red);
    return pixmap;
}

} // namespace

class TestDkMessageBox : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void oneButton();
    void oneButtonCheckedOnClose();
    void twoButtons_data();
    void twoButtons();
    void hiddenCheckBoxReportsNothing();
    void execReturnsResult();
    void dragsByEmptySpot();
    void checkBoxIndicatorVisible();
};

void TestDkMessageBox::layout_data() {
    QTest::addColumn<qreal>("scale");
    QTest::newRow("96 dpi") << 1.0;
    QTest::newRow("144 dpi") << 1.5;
}

void TestDkMessageBox::layout() {
    QFETCH(qreal, scale);
    DkAllCommon::setScaleFactorOverride(scale);
    DkMessageBox box;
    DkAllCommon::setScaleFactorOverride(0);
    Parts p(box);
    QVERIFY(p.close && p.ok && p.cancel && p.check && p.title);

    const auto s = [scale](int v) { return int(v * scale); };
    QCOMPARE(box.size(), QSize(s(400), s(170)));
    QVERIFY(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(box.windowType(), Qt::Dialog);
    QCOMPARE(p.close->geometry(), QRect(s(370), 0, s(40), s(30)));
    QCOMPARE(p.ok->geometry(), QRect(s(240), s(135), s(70), s(25)));
    QCOMPARE(p.cancel->geometry(), QRect(s(320), s(135), s(70), s(25)));
    QCOMPARE(p.ok->objectName(), QStringLiteral("pushButtonTwo"));
    QCOMPARE(p.cancel->objectName(), QStringLiteral("pushButtonTwo"));
    QCOMPARE(p.title->geometry(), QRect(0, 0, s(350), s(30)));
    QCOMPARE(p.check->text(), QStringLiteral("记住"));
    QVERIFY(p.check->isHidden());
    QVERIFY(!p.close->icon().isNull());
    QVERIFY(p.ok->styleSheet().contains(QStringLiteral("font-size:%1px;").arg(14 * scale)));

    // The icon keeps 36 x 36 device pixels at every scale.
    QLabel* iconLabel = nullptr;
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->hasScaledContents())
            iconLabel = label;
    }
    QVERIFY(iconLabel);
    QCOMPARE(iconLabel->geometry(), QRect(20, 50, 36, 36));
    QCOMPARE(box.styleSheet(),
             QStringLiteral("DkMessageBox{ background: #FFFFFF; border: %1px solid #DCDCDC;}").arg(scale));
}

void TestDkMessageBox::oneButton() {
    DkMessageBox box;
    box.setMessage(QStringLiteral("提示"), QStringLiteral("文件已删除"), icon(), true, true,
                   QStringLiteral("知道了"), QStringLiteral("取消"));
    box.show();
    Parts p(box);
    QCOMPARE(p.title->text(), QStringLiteral("  提示"));
    QVERIFY(!p.ok->isVisible());
    QVERIFY(p.cancel->isVisible());
    QCOMPARE(p.cancel->text(), QStringLiteral("知道了"));
    QVERIFY(!p.check->isVisible());
    QCOMPARE(box.focusWidget(), p.cancel);

    QSignalSpy hidden(&box, &DkMessageBox::okMessageHidden);
    QSignalSpy checked(&box, &DkMessageBox::msgChecked);
    QTest::mouseClick(p.cancel, Qt::LeftButton);
    QCOMPARE(box.result(), int(QDialog::Rejected));
    QVERIFY(!box.isVisible());
    QCOMPARE(hidden.count(), 0); // the check box was hidden
    QCOMPARE(checked.count(), 0);
}

void TestDkMessageBox::oneButtonCheckedOnClose() {
    for (const bool viaClose : {false, true}) {
        DkMessageBox box;
        box.setMessage(QStringLiteral("提示"), QStringLiteral("正文"), QPixmap(), false, true,
                       QStringLiteral("知道了"), QString());
        box.show();
        Parts p(box);
        QVERIFY(p.check->isVisible());
        QVERIFY(!p.check->isChecked());
        p.check->setChecked(true);

        QSignalSpy hidden(&box, &DkMessageBox::okMessageHidden);
        QSignalSpy checked(&box, &DkMessageBox::msgChecked);
        QTest::mouseClick(viaClose ? p.close : p.cancel, Qt::LeftButton);
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(hidden.at(0).at(0).toBool(), true);
        QCOMPARE(checked.count(), 0);
        QCOMPARE(box.result(), int(QDialog::Rejected));
    }
}

void TestDkMessageBox::twoButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("okArg");
    QTest::addColumn<int>("result");

    QTest::newRow("ok, checked") << "ok" << true << true << int(QDialog::Accepted);
    QTest::newRow("ok, unchecked") << "ok" << false << true << int(QDialog::Accepted);
    QTest::newRow("cancel, checked") << "cancel" << true << false << int(QDialog::Rejected);
    QTest::newRow("close, unchecked") << "close" << false << false << int(QDialog::Rejected);
}

void TestDkMessageBox::twoButtons() {
    QFETCH(QString, button);
    QFETCH(bool, tick);
    QFETCH(bool, okArg);
    QFETCH(int, result);

    DkMessageBox box;
    // A checked box from an earlier use is cleared.
    box.setMessage(QStringLiteral("x"), QStringLiteral("y"), QPixmap(), false, false, QString(), QString());
    Parts(box).check->setChecked(true);
    box.setMessage(QStringLiteral("退出"), QStringLiteral("确定要退出吗？"), icon(), false, false,
                   QStringLiteral("确定"), QStringLiteral("取消"));
    box.show();
    Parts p(box);
    QVERIFY(!p.check->isChecked());
    QVERIFY(p.ok->isVisible() && p.cancel->isVisible());
    QCOMPARE(p.ok->text(), QStringLiteral("确定"));
    QCOMPARE(p.cancel->text(), QStringLiteral("取消"));
    p.check->setChecked(tick);

    QSignalSpy checked(&box, &DkMessageBox::msgChecked);
    QSignalSpy hidden(&box, &DkMessageBox::okMessageHidden);
    QPushButton* target = button == "ok" ? p.ok : button == "cancel" ? p.cancel : p.close;
    QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(checked.count(), 1);
    QCOMPARE(checked.at(0).at(0).toBool(), tick);
    QCOMPARE(checked.at(0).at(1).toBool(), okArg);
    QCOMPARE(hidden.count(), 0);
    QCOMPARE(box.result(), result);
}

void TestDkMessageBox::hiddenCheckBoxReportsNothing() {
    DkMessageBox box;
    box.setMessage(QStringLiteral("t"), QStringLiteral("x"), QPixmap(), true, false, QStringLiteral("是"),
                   QStringLiteral("否"));
    box.show();
    QSignalSpy checked(&box, &DkMessageBox::msgChecked);
    QTest::mouseClick(Parts(box).ok, Qt::LeftButton);
    QCOMPARE(checked.count(), 0);
    QCOMPARE(box.result(), int(QDialog::Accepted));
}

void TestDkMessageBox::execReturnsResult() {
    DkMessageBox box;
    box.setMessage(QStringLiteral("t"), QStringLiteral("x"), QPixmap(), true, false, QStringLiteral("是"),
                   QStringLiteral("否"));
    QTimer::singleShot(0, &box, [&box] { QTest::mouseClick(Parts(box).ok, Qt::LeftButton); });
    QCOMPARE(box.exec(), int(QDialog::Accepted));
    QTimer::singleShot(0, &box, [&box] { QTest::mouseClick(Parts(box).cancel, Qt::LeftButton); });
    QCOMPARE(box.exec(), int(QDialog::Rejected));
}

void TestDkMessageBox::dragsByEmptySpot() {
    DkMessageBox box;
    box.move(100, 100);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QPoint start = box.pos();
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(&box, QPoint(250, 130));
    QTRY_COMPARE(box.pos(), start + QPoint(50, 30));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(200, 100));
    const QPoint after = box.pos();
    QTest::mouseMove(&box, QPoint(10, 10));
    QTest::qWait(0);
    QCOMPARE(box.pos(), after);
}

void TestDkMessageBox::checkBoxIndicatorVisible() {
    DkMessageBox box;
    box.setMessage(QStringLiteral("t"), QStringLiteral("x"), QPixmap(), false, false, QStringLiteral("是"),
                   QStringLiteral("否"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCheckBox* check = Parts(box).check;
    const QImage image = box.grab(check->geometry()).toImage();
    // The indicator sits left of the text: something there must differ from the white dialog.
    int marked = 0;
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 200 || c.green() < 200 || c.blue() < 200)
                ++marked;
        }
    }
    QVERIFY2(marked > 10, qPrintable(QString::number(marked)));
}

QTEST_MAIN(TestDkMessageBox)
#include "tst_dkmessagebox.moc"
