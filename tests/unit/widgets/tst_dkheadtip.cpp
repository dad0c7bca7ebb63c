#include "dkdisplayscale.h"
#include "dkheadtip.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int s_early = 100;
constexpr int s_late = 3000;

// Waits for the event loop to run for ms, driven by a timer event rather than a sleep.
bool waitFor(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &QTimer::timeout);
    timer.start(ms);
    return fired.wait(ms + s_late);
}

} // namespace

class TestDkHeadTip : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_parent.reset(new QWidget);
        m_parent->resize(800, 600);
        m_parent->show();
    }
    void construction();
    void placedAtTopCentre();
    void hidesAfterDisplayTime();
    void secondTipExtendsTheFirst();

private:
    QScopedPointer<QWidget> m_parent;
};

void TestDkHeadTip::construction() {
    DkHeadTip tip(m_parent.data());
    QCOMPARE(tip.height(), 40);
    QCOMPARE(tip.minimumHeight(), tip.maximumHeight());
    QVERIFY(tip.styleSheet().startsWith(QStringLiteral("DkHeadTip{ background: #FFFFFF;")));
    QVERIFY(!tip.isVisible());
}

void TestDkHeadTip::placedAtTopCentre() {
    DkHeadTip tip(m_parent.data());
    tip.showTip(QStringLiteral("标签页已达上限"));
    QVERIFY(tip.isVisible());
    QCOMPARE(tip.text(), QStringLiteral("标签页已达上限"));

    QLabel* icon = nullptr;
    QLabel* text = nullptr;
    for (QLabel* label : tip.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            icon = label;
        else
            text = label;
    }
    QVERIFY(icon && text);
    QCOMPARE(icon->size(), QSize(16, 16));
    QVERIFY(!icon->pixmap().isNull());
    QCOMPARE(tip.minimumWidth(), text->width() + 16 + 36);
    QCOMPARE(tip.y(), 60);
    QCOMPARE(tip.x(), (800 - tip.width()) / 2);
}

void TestDkHeadTip::hidesAfterDisplayTime() {
    DkHeadTip tip(m_parent.data());
    QElapsedTimer clock;
    clock.start();
    tip.showTip(QStringLiteral("网络不可用"));
    QTRY_VERIFY_WITH_TIMEOUT(!tip.isVisible(), 1500 + s_late);
    QVERIFY2(clock.elapsed() >= 1500 - s_early, qPrintable(QString::number(clock.elapsed())));
}

void TestDkHeadTip::secondTipExtendsTheFirst() {
    // The checks below are only meaningful when the event loop ran on time; a run in which the
    // machine stalled past a deadline proves nothing either way, so it is tried again.
    constexpr int kDisplayMs = 1500;
    for (int attempt = 0; attempt < 5; ++attempt) {
        DkHeadTip tip(m_parent.data());
        QElapsedTimer clock;
        clock.start();
        tip.showTip(QStringLiteral("第一条"));
        QVERIFY(waitFor(kDisplayMs / 2));
        if (clock.elapsed() >= kDisplayMs - s_early)
            continue;
        QVERIFY2(tip.isVisible(), qPrintable(QString::number(clock.elapsed())));
        tip.showTip(QStringLiteral("第二条"));
        const qint64 second = clock.elapsed();

        // Past the first tip's display time it is still up...
        QVERIFY(waitFor(int(qMax<qint64>(0, kDisplayMs + 200 - clock.elapsed()))));
        if (clock.elapsed() >= second + kDisplayMs - s_early)
            continue;
        QVERIFY2(tip.isVisible(), qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(tip.text(), QStringLiteral("第二条"));
        // ...and goes its display time after the second.
        QTRY_VERIFY_WITH_TIMEOUT(!tip.isVisible(), kDisplayMs + s_late);
        QVERIFY2(clock.elapsed() - second >= kDisplayMs - s_early,
                 qPrintable(QString::number(clock.elapsed())));
        return;
    }
    QFAIL("the event loop missed the tip's deadlines in every attempt");
}

QTEST_MAIN(TestDkHeadTip)
#include "tst_dkheadtip.moc"
