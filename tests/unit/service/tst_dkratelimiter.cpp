/*
 * Checks a limiter that counts events per key within a time window. The caller passes the time in
 * seconds, so the tests step through windows without waiting. take counts an event or refuses it,
 * while exhausted only asks.
 */
#include "dkratelimiter.h"

#include <QtTest>

class TestDkRateLimiter final : public QObject {
    Q_OBJECT

private slots:
    void refusesPastTheLimitUntilTheWindowEnds();
    void keysAreCountedApart();
    void remembersAtMostMaxKeys();
    void limitZeroRefusesNothing();
};

void TestDkRateLimiter::refusesPastTheLimitUntilTheWindowEnds() {
    // Three events per 60 seconds, with at most 100 keys remembered.
    DkRateLimiter limiter(3, 60, 100);
    for (int i = 0; i < 3; ++i) {
        // Asking must not use up an event, or the third take would be refused.
        QVERIFY(!limiter.exhausted("a", 1000));
        QVERIFY(limiter.take("a", 1000 + i));
    }
    QVERIFY(limiter.exhausted("a", 1010));
    QVERIFY(!limiter.take("a", 1010));
    // The window began with the first event and lasts 60 s.
    QVERIFY(!limiter.take("a", 1059));
    // The window from 1000 covers 1000 to 1059, so 1060 starts a new one.
    QVERIFY(!limiter.exhausted("a", 1060));
    QVERIFY(limiter.take("a", 1060));
}

void TestDkRateLimiter::keysAreCountedApart() {
    DkRateLimiter limiter(1, 60, 100);
    QVERIFY(limiter.take("a", 0));
    QVERIFY(!limiter.take("a", 1));
    QVERIFY(limiter.take("b", 1));
    QVERIFY(limiter.exhausted("a", 2));
    QVERIFY(limiter.exhausted("b", 2));
    QVERIFY(!limiter.exhausted("c", 2));
}

void TestDkRateLimiter::remembersAtMostMaxKeys() {
    DkRateLimiter limiter(1, 60, 1000);
    for (int i = 0; i < 100000; ++i)
        limiter.take(QString::number(i), 5);
    QCOMPARE(limiter.keys(), 1000);
    // The newest are remembered, the oldest forgotten first.
    QVERIFY(limiter.exhausted("99999", 6));
    QVERIFY(!limiter.exhausted("0", 6));
    // All windows began at 5 and end at 5 + 60 = 65.
    limiter.prune(65);
    QCOMPARE(limiter.keys(), 0);
}

void TestDkRateLimiter::limitZeroRefusesNothing() {
    DkRateLimiter limiter(0, 60, 100);
    for (int i = 0; i < 1000; ++i)
        QVERIFY(limiter.take("a", 0));
    QVERIFY(!limiter.exhausted("a", 0));
    QCOMPARE(limiter.keys(), 0);
}

QTEST_GUILESS_MAIN(TestDkRateLimiter)
#include "tst_dkratelimiter.moc"
