#include "dkdisplayscale.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

using namespace DkAllCommon;

class TstDkDisplayScale : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setScaleFactorOverride(0); }
    void formulas_data();
    void formulas();
    void fontStyleSheetDigits_data();
    void fontStyleSheetDigits();
    void screenFactorWithoutOverride();
};

void TstDkDisplayScale::formulas_data() {
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QString>("fontSize");
    QTest::addColumn<bool>("doubleScale");
    // dpiScaled(10, 20, 30, 40), dpiScaled(7, 9), dpiScaledMargins(1, 3, 5, 7), fontStyleSheet(16, ...)
    QTest::newRow("96 dpi") << 1.0 << QRect(10, 20, 30, 40) << QSize(7, 9) << QMargins(1, 3, 5, 7) << "16px"
                            << false;
    QTest::newRow("120 dpi") << 1.25 << QRect(12, 25, 37, 50) << QSize(8, 11) << QMargins(1, 3, 6, 8)
                             << "20px" << false;
    QTest::newRow("144 dpi") << 1.5 << QRect(15, 30, 45, 60) << QSize(10, 13) << QMargins(1, 4, 7, 10)
                             << "24px" << false;
    QTest::newRow("192 dpi") << 2.0 << QRect(20, 40, 60, 80) << QSize(14, 18) << QMargins(2, 6, 10, 14)
                             << "32px" << true;
    QTest::newRow("just under double")
        << 1.99 << QRect(19, 39, 59, 79) << QSize(13, 17) << QMargins(1, 5, 9, 13) << "31.84px" << false;
}

void TstDkDisplayScale::formulas() {
    QFETCH(qreal, factor);
    setScaleFactorOverride(factor);
    QTEST(dpiScaled(10, 20, 30, 40), "rect");
    QTEST(dpiScaled(7, 9), "size");
    QTEST(dpiScaledMargins(1, 3, 5, 7), "margins");
    QTEST(isDoubleScale(), "doubleScale");
    QCOMPARE(dpiScaled(3.0), 3.0 * factor);
    QFETCH(QString, fontSize);
    QCOMPARE(fontStyleSheet(16, 0x3c414b),
             QStringLiteral("font-family:微软雅黑; color:#3c414b;font-size:") + fontSize);
}

void TstDkDisplayScale::fontStyleSheetDigits_data() {
    QTest::addColumn<unsigned>("rgb");
    QTest::addColumn<QString>("colour");
    QTest::newRow("six digits") << 0xFFFFFFu << "#ffffff";
    QTest::newRow("padded to four") << 0xFFu << "#00ff";
    QTest::newRow("five digits") << 0x1F69Eu << "#1f69e";
}

void TstDkDisplayScale::fontStyleSheetDigits() {
    QFETCH(unsigned, rgb);
    QFETCH(QString, colour);
    setScaleFactorOverride(1.0);
    QCOMPARE(fontStyleSheet(16, rgb),
             QStringLiteral("font-family:微软雅黑; color:%1;font-size:16px").arg(colour));
}

void TstDkDisplayScale::screenFactorWithoutOverride() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(dpiScaled(96.0), screen->logicalDotsPerInchX());
}

QTEST_MAIN(TstDkDisplayScale)
#include "tst_dkdisplayscale.moc"
