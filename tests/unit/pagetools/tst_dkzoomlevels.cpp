/*
 * Checks the fixed ladder of zoom percentages, the reading of a stored zoom and the name it is
 * stored under. Stepping moves to the next rung above or below and stops at the ends, while a
 * stored value only has to lie within the range and need not be a rung.
 */
#include "dkzoomlevels.h"

#include <QtTest>

class TstDkZoomLevels : public QObject {
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void walkingUpAndDownMeetsEveryStep();
    void stored_data();
    void stored();
    void keyPerKind();
};

void TstDkZoomLevels::steps_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::newRow("default") << 100 << 110 << 90;
    QTest::newRow("lowest stays") << 25 << 33 << 25;
    QTest::newRow("highest stays") << 500 << 500 << 400;
    // 105 is no rung: zooming in goes to the next one above, 110, and zooming out to the next
    // below, 100.
    QTest::newRow("between steps") << 105 << 110 << 100;
    // From outside the range both directions lead to the nearest end, so zooming out from 10 gives
    // 25.
    QTest::newRow("below the lowest") << 10 << 25 << 25;
    QTest::newRow("above the highest") << 900 << 500 << 500;
}

void TstDkZoomLevels::steps() {
    QFETCH(int, from);
    QFETCH(int, in);
    QFETCH(int, out);
    QCOMPARE(DkZoomLevels::zoomIn(from), in);
    QCOMPARE(DkZoomLevels::zoomOut(from), out);
}

void TstDkZoomLevels::walkingUpAndDownMeetsEveryStep() {
    QList<int> up{DkZoomLevels::Minimum};
    // The loop ends only if each step rises and lands exactly on Maximum; a step that stalls would
    // hang the test here.
    while (up.last() != DkZoomLevels::Maximum)
        up << DkZoomLevels::zoomIn(up.last());
    const QList<int> expected{25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500};
    QCOMPARE(up, expected);
    // Rungs are put in front, so the walk down can be compared with the same ascending list.
    QList<int> down{DkZoomLevels::Maximum};
    while (down.first() != DkZoomLevels::Minimum)
        down.prepend(DkZoomLevels::zoomOut(down.first()));
    QCOMPARE(down, expected);
}

void TstDkZoomLevels::stored_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("percent");
    QTest::newRow("absent") << QByteArray() << 100;
    QTest::newRow("a step") << QByteArray("150") << 150;
    QTest::newRow("between steps, kept") << QByteArray("120") << 120;
    QTest::newRow("lowest") << QByteArray("25") << 25;
    QTest::newRow("highest") << QByteArray("500") << 500;
    // A number outside 25 to 500 gives the default of 100, not the nearest end.
    QTest::newRow("too low") << QByteArray("24") << 100;
    QTest::newRow("too high") << QByteArray("501") << 100;
    QTest::newRow("negative") << QByteArray("-150") << 100;
    QTest::newRow("not a number") << QByteArray("big") << 100;
    QTest::newRow("fraction") << QByteArray("1.5") << 100;
}

void TstDkZoomLevels::stored() {
    QFETCH(QByteArray, text);
    QFETCH(int, percent);
    QCOMPARE(DkZoomLevels::fromPreference(text), percent);
}

void TstDkZoomLevels::keyPerKind() {
    QCOMPARE(DkZoomLevels::preferenceKey(TabHome), QByteArray("zoomPercent.0"));
    QCOMPARE(DkZoomLevels::preferenceKey(TabWord), QByteArray("zoomPercent.2"));
    QVERIFY(DkZoomLevels::preferenceKey(TabExcel) != DkZoomLevels::preferenceKey(TabPdf));
}

QTEST_APPLESS_MAIN(TstDkZoomLevels)
#include "tst_dkzoomlevels.moc"
