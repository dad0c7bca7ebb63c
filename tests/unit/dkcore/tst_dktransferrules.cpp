// The pure decisions of DkCore's transfers: retry delays, Content-Range parsing, partial names.

#include "dktransferrules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace DkCore;

class TestDkTransferRules final : public QObject {
    Q_OBJECT

private slots:
    void retryDelay_data();
    void retryDelay();
    void transientStatus_data();
    void transientStatus();
    void contentRange_data();
    void contentRange();
    void partialFileName();
    void umaskFromStatus_data();
    void umaskFromStatus();
    void stateText_data();
    void stateText();
};

void TestDkTransferRules::retryDelay_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("first") << 1 << 1000;
    QTest::newRow("second doubles") << 2 << 2000;
    QTest::newRow("third") << 3 << 4000;
    QTest::newRow("fifth") << 5 << 16000;
    QTest::newRow("sixth is capped") << 6 << 30000;
    QTest::newRow("many stay capped") << 1000 << 30000;
    QTest::newRow("nonsense count") << 0 << 1000;
}

void TestDkTransferRules::retryDelay() {
    QFETCH(int, failures);
    QFETCH(int, delayMs);
    QCOMPARE(DkTransferRules::retryDelayMs(failures), delayMs);
}

void TestDkTransferRules::transientStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("transient");
    QTest::newRow("no answer") << 0 << true;
    QTest::newRow("timeout") << 408 << true;
    QTest::newRow("rate limit") << 429 << true;
    QTest::newRow("server error") << 500 << true;
    QTest::newRow("unavailable") << 503 << true;
    QTest::newRow("not found") << 404 << false;
    QTest::newRow("not signed in") << 401 << false;
    QTest::newRow("bad range") << 416 << false;
}

void TestDkTransferRules::transientStatus() {
    QFETCH(int, status);
    QFETCH(bool, transient);
    QCOMPARE(DkTransferRules::isTransientStatus(status), transient);
}

void TestDkTransferRules::contentRange_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("size");
    QTest::newRow("middle to end") << QByteArray("bytes 100-999/1000") << true << qint64(100) << qint64(999)
                                   << qint64(1000);
    QTest::newRow("whole") << QByteArray("bytes 0-0/1") << true << qint64(0) << qint64(0) << qint64(1);
    QTest::newRow("beyond 4 GiB") << QByteArray("bytes 5000000000-5000000009/5000000010") << true
                                  << qint64(5000000000) << qint64(5000000009) << qint64(5000000010);
    QTest::newRow("unknown size") << QByteArray("bytes 0-9/*") << false << qint64(0) << qint64(0)
                                  << qint64(0);
    QTest::newRow("unsatisfied") << QByteArray("bytes */1000") << false << qint64(0) << qint64(0)
                                 << qint64(0);
    QTest::newRow("end before start")
        << QByteArray("bytes 9-3/10") << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("end past size") << QByteArray("bytes 0-10/10") << false << qint64(0) << qint64(0)
                                   << qint64(0);
    QTest::newRow("other unit") << QByteArray("items 0-1/2") << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("negative") << QByteArray("bytes -5-9/10") << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("empty") << QByteArray() << false << qint64(0) << qint64(0) << qint64(0);
}

void TestDkTransferRules::contentRange() {
    QFETCH(QByteArray, value);
    QFETCH(bool, ok);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(qint64, size);
    qint64 gotStart = -1, gotEnd = -1, gotSize = -1;
    QCOMPARE(DkTransferRules::parseContentRange(value, gotStart, gotEnd, gotSize), ok);
    if (!ok)
        return;
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
    QCOMPARE(gotSize, size);
}

void TestDkTransferRules::partialFileName() {
    // Stable: the same file gets the same partial name in every process.
    QCOMPARE(DkTransferRules::partialFileName(QStringLiteral("30")), QStringLiteral(".zebdocs-30.part"));
}

void TestDkTransferRules::umaskFromStatus_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    QTest::newRow("usual") << QByteArray("Name:\tzebdocs\nUmask:\t0022\nState:\tS (sleeping)\n") << 022
                           << 0644;
    QTest::newRow("private") << QByteArray("Umask:\t0077\n") << 077 << 0600;
    QTest::newRow("group") << QByteArray("Name:\tx\nUmask:\t0027") << 027 << 0640;
    QTest::newRow("none") << QByteArray("Umask:\t0000\n") << 0 << 0666;
    QTest::newRow("no umask line") << QByteArray("Name:\tx\nState:\tR\n") << -1 << 0;
    QTest::newRow("not octal") << QByteArray("Umask:\t0089\n") << -1 << 0;
    QTest::newRow("in another line's value") << QByteArray("Name:\tUmask: 0000\n") << -1 << 0;
}

void TestDkTransferRules::umaskFromStatus() {
    QFETCH(QByteArray, status);
    QFETCH(int, umask);
    QFETCH(int, mode);
    QCOMPARE(DkTransferRules::umaskFromStatus(status), umask);
    if (umask >= 0)
        QCOMPARE(DkTransferRules::finishedFileMode(umask), mode);
}

void TestDkTransferRules::stateText_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("retrying");
    QTest::addColumn<QString>("expected");
    const QString fields = QStringLiteral("\"errCode\":\"E\",\"errMsg\":\"why\",");
    QTest::newRow("progress") << "progress" << false
                              << QString("{" + fields + "\"state\":\"progress\",\"type\":\"upload\"}");
    QTest::newRow("progress ignores retrying")
        << "progress" << true << QString("{" + fields + "\"state\":\"progress\",\"type\":\"upload\"}");
    QTest::newRow("final failure") << "failed" << false
                                   << QString("{" + fields +
                                              "\"retrying\":false,\"state\":\"failed\",\"type\":\"upload\"}");
    QTest::newRow("failure tried again")
        << "failed" << true
        << QString("{" + fields +
                   "\"retryAt\":1700000000000,\"retrying\":true,\"state\":\"failed\",\"type\":\"upload\"}");
}

void TestDkTransferRules::stateText() {
    QFETCH(QString, state);
    QFETCH(bool, retrying);
    QFETCH(QString, expected);
    const QJsonObject fields{{QStringLiteral("type"), QStringLiteral("upload")}};
    QCOMPARE(DkTransferRules::stateText(fields, state, QStringLiteral("E"), QStringLiteral("why"), retrying,
                                        1700000000000),
             expected);
}

QTEST_GUILESS_MAIN(TestDkTransferRules)
#include "tst_dktransferrules.moc"
