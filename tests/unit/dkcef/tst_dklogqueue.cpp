#include "dklog.h"
#include "dklogqueue.h"

#include <QFile>
#include <QTest>
#include <thread>

using DkCef::DkLogQueue;

class TstDkLogQueue : public QObject {
    Q_OBJECT

private slots:
    void flushWritesEverythingInOrder();
};

void TstDkLogQueue::flushWritesEverythingInOrder() {
    constexpr int perThread = 500;
    auto writer = [](char name) {
        for (int i = 0; i < perThread; ++i)
            DkLogQueue::write(QStringLiteral("queue-test %1 %2").arg(QLatin1Char(name)).arg(i));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    DkLogQueue::instance().flush();

    QFile log(DkAllCommon::getLogFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    int next[2] = {0, 0};
    for (const QByteArray& line : log.readAll().split('\n')) {
        const qsizetype at = line.indexOf("queue-test ");
        if (at < 0)
            continue;
        const QList<QByteArray> parts = line.mid(at).split(' ');
        QCOMPARE(parts.size(), 3);
        const int writerIndex = parts[1] == "a" ? 0 : 1;
        QCOMPARE(parts[2].toInt(), next[writerIndex]);
        ++next[writerIndex];
    }
    QCOMPARE(next[0], perThread);
    QCOMPARE(next[1], perThread);
    DkLogQueue::instance().flush(); // nothing queued: returns at once
}

QTEST_GUILESS_MAIN(TstDkLogQueue)
#include "tst_dklogqueue.moc"
