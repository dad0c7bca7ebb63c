#include "dkdisplayscale.h"
#include "dktoast.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

namespace {

// Timers may fire a little early (coarse timers allow 5 %), never much later than asked
// on an idle machine; the upper bounds are generous for loaded ones.
constexpr int s_early = 100;
constexpr int s_late = 3000;

} // namespace

class TestDkToast : public QObject {
    Q_OBJECT

private slots:
    void construction();
    void rectangleForCentre_data();
    void rectangleForCentre();
    void fadeInThenOutAfterDisplayTime();
    void defaultDisplayTime();
    void secondMessageDuringFadeOut();
    void reusedAfterClosing();
};

void TestDkToast::construction() {
    DkAllCommon::setScaleFactorOverride(2.0);
    DkToast toast;
    DkAllCommon::setScaleFactorOverride(0);
    QCOMPARE(toast.size(), QSize(200, 100)); // device pixels, not scaled
    QCOMPARE(toast.minimumSize(), toast.maximumSize());
    QCOMPARE(toast.displayTime(), 5000);
    QCOMPARE(toast.windowOpacity(), 1.0);
    const Qt::WindowFlags flags = toast.windowFlags();
    QVERIFY(flags.testFlag(Qt::Tool));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(toast.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(toast.styleSheet(), QStringLiteral("background: black;color: white;border-radius: 5px;"));

    auto* label = toast.findChild<QLabel*>();
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->margin(), 4);
    QCOMPARE(label->styleSheet(), QStringLiteral("font-family:微软雅黑; color:#ffffff;font-size:32px"));

    const QRect screen = toast.screen()->geometry();
    QCOMPARE(toast.pos(), QPoint((screen.width() - 200) / 2, (screen.height() - 100) / 2));
}

void TestDkToast::rectangleForCentre_data() {
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("(960, 540)") << QPoint(960, 540) << QRect(QPoint(860, 490), QPoint(1059, 589));
    QTest::newRow("(101, 51)") << QPoint(101, 51) << QRect(QPoint(1, 1), QPoint(200, 100));
}

void TestDkToast::rectangleForCentre() {
    QFETCH(QPoint, centre);
    QFETCH(QRect, rect);
    DkToast toast;
    toast.setMessageVDuration(QStringLiteral("已复制"), centre, 10000);
    QCOMPARE(toast.geometry(), rect);
    QVERIFY(toast.isVisible());
    QCOMPARE(toast.message(), QStringLiteral("已复制"));
}

void TestDkToast::fadeInThenOutAfterDisplayTime() {
    DkToast toast;
    QElapsedTimer clock;
    clock.start();
    toast.setMessageVDuration(QStringLiteral("保存成功"), QPoint(400, 300), 6000);
    QCOMPARE(toast.displayTime(), 6000);
    QVERIFY(toast.windowOpacity() < 0.1);

    // Fade-in: 1.5 s up to 0.8.
    QTRY_VERIFY_WITH_TIMEOUT(toast.windowOpacity() > 0.79, 1500 + s_late);
    QVERIFY2(clock.elapsed() >= 1500 - s_early, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(toast.windowOpacity() <= 0.81);

    // Stays up until 6 s after the call, then fades out.
    QTRY_VERIFY_WITH_TIMEOUT(toast.windowOpacity() < 0.78, 6000 + s_late);
    const qint64 fadeOutStart = clock.elapsed();
    QVERIFY2(fadeOutStart >= 6000 - s_early, qPrintable(QString::number(fadeOutStart)));
    QVERIFY(toast.isVisible());

    // Closed once the fade-out is over: 6 s plus 1.5 s after the call.
    QTRY_VERIFY_WITH_TIMEOUT(!toast.isVisible(), 1500 + s_late);
    QVERIFY2(clock.elapsed() >= 7500 - s_early, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(toast.windowOpacity() < 0.05);
}

void TestDkToast::defaultDisplayTime() {
    DkToast toast;
    QElapsedTimer clock;
    clock.start();
    toast.setMessageVDuration(QStringLiteral("网络异常"), QPoint(400, 300));
    QCOMPARE(toast.displayTime(), 2500);
    QTRY_VERIFY_WITH_TIMEOUT(!toast.isVisible(), 4000 + s_late);
    QVERIFY2(clock.elapsed() >= 4000 - s_early, qPrintable(QString::number(clock.elapsed())));
}

void TestDkToast::secondMessageDuringFadeOut() {
    DkToast toast;
    toast.setMessageVDuration(QStringLiteral("第一条"), QPoint(400, 300), 200);
    // Wait until the first message is well into its fade-out.
    QTRY_VERIFY_WITH_TIMEOUT(toast.windowOpacity() > 0.05, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(toast.windowOpacity() < 0.5 && toast.windowOpacity() > 0.05, 5000);
    QVERIFY(toast.isVisible());

    QElapsedTimer clock;
    clock.start();
    toast.setMessageVDuration(QStringLiteral("第二条"), QPoint(500, 350), 3000);
    QCOMPARE(toast.message(), QStringLiteral("第二条"));
    QCOMPARE(toast.geometry().center(), QPoint(499, 349));

    // The first message's fade-out must not close the second: it fades in again...
    QTRY_VERIFY_WITH_TIMEOUT(toast.windowOpacity() > 0.79, 1500 + s_late);
    QVERIFY(toast.isVisible());
    // ...and closes only after its own display time and fade-out.
    QTRY_VERIFY_WITH_TIMEOUT(!toast.isVisible(), 4500 + s_late);
    QVERIFY2(clock.elapsed() >= 4500 - 2 * s_early, qPrintable(QString::number(clock.elapsed())));
}

void TestDkToast::reusedAfterClosing() {
    DkToast toast;
    toast.setMessageVDuration(QStringLiteral("一"), QPoint(400, 300), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!toast.isVisible(), 1500 + s_late);
    toast.setMessageVDuration(QStringLiteral("二"), QPoint(400, 300), 5000);
    QVERIFY(toast.isVisible());
    QCOMPARE(toast.message(), QStringLiteral("二"));
    QTRY_VERIFY_WITH_TIMEOUT(toast.windowOpacity() > 0.79, 1500 + s_late);
}

QTEST_MAIN(TestDkToast)
#include "tst_dktoast.moc"
