#include "dkdisplayscale.h"
#include "dkexpiretipdialog.h"
#include "dkfolders.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestDkExpireTipDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void construction_data();
    void construction();
    void execReturnsOneThroughItsButton();
    void escapeAndCloseLeaveItOpen();
};

void TestDkExpireTipDialog::initTestCase() {
    DkAllCommon::initRcc(QStringLiteral("1.5"));
}

void TestDkExpireTipDialog::construction_data() {
    QTest::addColumn<qreal>("factor");
    QTest::newRow("96 dpi") << 1.0;
    QTest::newRow("144 dpi") << 1.5;
    QTest::newRow("192 dpi") << 2.0;
}

void TestDkExpireTipDialog::construction() {
    QFETCH(qreal, factor);
    DkAllCommon::setScaleFactorOverride(factor);
    DkExpireTipDialog dialog;
    DkAllCommon::setScaleFactorOverride(0);

    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(dialog.testAttribute(Qt::WA_NativeWindow));
    QVERIFY(dialog.testAttribute(Qt::WA_DontCreateNativeAncestors));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.styleSheet(), QStringLiteral("DkExpireTipDialog{ background: rgba(0, 0, 0, 100);}"));

    auto* panel = dialog.findChild<QWidget*>(QStringLiteral("expireTipPanel"));
    QVERIFY(panel);
    QCOMPARE(panel->size(), QSize(int(450 * factor), int(361 * factor)));
    QVERIFY(panel->styleSheet().contains(QStringLiteral("border-radius: %1px;").arg(2 * factor)));

    QLabel* picture = nullptr;
    QLabel* text = nullptr;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            picture = label;
        else
            text = label;
    }
    QVERIFY(picture && text);
    QCOMPARE(picture->size(), QSize(int(200 * factor), int(180 * factor)));
    QVERIFY2(!picture->pixmap().isNull(), "dk_loading_fail not found in the outer image file");
    QVERIFY(picture->pixmap().width() <= int(200 * factor) &&
            picture->pixmap().height() <= int(180 * factor));
    QCOMPARE(text->text(), QStringLiteral("账号已退出， 请重新登录"));
    QVERIFY(text->styleSheet().contains(QStringLiteral("font-size:%1px;").arg(16 * factor)));

    auto* button = panel->findChild<QPushButton*>();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("重新登录"));
    QCOMPARE(button->size(), QSize(int(260 * factor), int(45 * factor)));

    // The panel sits in the middle of the veil, whatever its size.
    dialog.resize(1200, 900);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY((panel->geometry().center() - dialog.rect().center()).manhattanLength() <= 1);
    QVERIFY(picture->geometry().top() >= int(36 * factor));
    QVERIFY(panel->height() - button->geometry().bottom() - 1 >= int(36 * factor));
    dialog.hide();
}

void TestDkExpireTipDialog::execReturnsOneThroughItsButton() {
    DkExpireTipDialog dialog;
    bool wasShown = false;
    QTimer::singleShot(0, &dialog, [&] {
        wasShown = dialog.isVisible();
        QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), 1);
    QVERIFY(wasShown);
    QVERIFY(!dialog.isVisible());
}

void TestDkExpireTipDialog::escapeAndCloseLeaveItOpen() {
    DkExpireTipDialog dialog;
    QStringList stillOpen;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCoreApplication::processEvents();
        if (dialog.isVisible())
            stillOpen << "escape";
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCoreApplication::processEvents();
        if (dialog.isVisible())
            stillOpen << "return";
        if (!dialog.close() && dialog.isVisible())
            stillOpen << "close";
        QCloseEvent fromWindowManager; // what the task bar's close sends
        QCoreApplication::sendEvent(&dialog, &fromWindowManager);
        if (!fromWindowManager.isAccepted() && dialog.isVisible())
            stillOpen << "window manager close";
        dialog.reject();
        if (dialog.isVisible())
            stillOpen << "reject";
        QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), 1);
    QCOMPARE(stillOpen, QStringList({"escape", "return", "close", "window manager close", "reject"}));
}

QTEST_MAIN(TestDkExpireTipDialog)
#include "tst_dkexpiretipdialog.moc"
