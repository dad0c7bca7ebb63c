// The hand-over segment between a running client and a second start, with real
// processes: the test executable started with "--publish FOLDER VALUE" publishes VALUE
// and keeps the segment until its standard input closes (or it is killed).
#include "dkactivewindowsegment.h"
#include "dkfolders.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

int runPublisher(char** argv) {
    DkActiveWindowSegment segment(QString::fromLocal8Bit(argv[2]));
    const bool ok = segment.publish(qint32(std::stol(argv[3])));
    std::printf("%s\n", ok ? "published" : "failed");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("publish ", 0) == 0) {
            std::printf("%s\n", segment.publish(qint32(std::stol(line.substr(8)))) ? "published" : "failed");
            std::fflush(stdout);
        }
    }
    return 0;
}

struct Publisher {
    QProcess process;
    bool start(const QString& folder, qint32 value) {
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--publish"), folder, QString::number(value)});
        return process.waitForStarted(10000) && answer() == "published";
    }
    QByteArray answer() {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return {};
        return process.readLine().trimmed();
    }
    bool republish(qint32 value) {
        process.write("publish " + QByteArray::number(value) + '\n');
        return answer() == "published";
    }
    ~Publisher() {
        if (process.state() != QProcess::NotRunning) {
            process.closeWriteChannel();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }
};

} // namespace

class TestDkActiveWindowSegment : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void encoding_data();
    void encoding();
    void decodeShortContent();
    void readFromAnotherProcess();
    void laterWindowsReplaceTheHandle();
    void nothingPublished();
    void killedPublisherIsReplaced();
    void publishWhileAReaderIsAttached();
    void foldersNeverMeet();

private:
    QTemporaryDir m_dir;
};

void TestDkActiveWindowSegment::initTestCase() {
    QVERIFY(m_dir.isValid());
    DkAllCommon::setRootFolder(m_dir.filePath(QStringLiteral("root")));
}

void TestDkActiveWindowSegment::encoding_data() {
    QTest::addColumn<qint32>("handle");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("zero") << qint32(0) << QByteArray::fromHex("00000000");
    QTest::newRow("big-endian") << qint32(0x01200007) << QByteArray::fromHex("01200007");
    QTest::newRow("negative") << qint32(-2) << QByteArray::fromHex("fffffffe");
}

void TestDkActiveWindowSegment::encoding() {
    QFETCH(qint32, handle);
    QFETCH(QByteArray, bytes);
    QCOMPARE(DkActiveWindowSegment::encode(handle), bytes);
    qint32 back = 0;
    QVERIFY(DkActiveWindowSegment::decode(bytes, back));
    QCOMPARE(back, handle);
}

void TestDkActiveWindowSegment::decodeShortContent() {
    qint32 handle = 7;
    QVERIFY(!DkActiveWindowSegment::decode(QByteArray::fromHex("0102"), handle));
    QVERIFY(!DkActiveWindowSegment::decode(QByteArray(), handle));
    QCOMPARE(handle, 7);
}

void TestDkActiveWindowSegment::readFromAnotherProcess() {
    const QString folder = m_dir.filePath(QStringLiteral("read"));
    QVERIFY(QDir().mkpath(folder));
    Publisher publisher;
    QVERIFY(publisher.start(folder, 0x04a00003));
    DkActiveWindowSegment reader(folder);
    qint32 handle = 0;
    QVERIFY(reader.read(handle));
    QCOMPARE(handle, 0x04a00003);
    QVERIFY(!reader.isAttached());
}

void TestDkActiveWindowSegment::laterWindowsReplaceTheHandle() {
    const QString folder = m_dir.filePath(QStringLiteral("later"));
    QVERIFY(QDir().mkpath(folder));
    Publisher publisher;
    QVERIFY(publisher.start(folder, 11));
    QVERIFY(publisher.republish(12));
    QVERIFY(publisher.republish(13));
    qint32 handle = 0;
    QVERIFY(DkActiveWindowSegment(folder).read(handle));
    QCOMPARE(handle, 13);
}

void TestDkActiveWindowSegment::nothingPublished() {
    const QString folder = m_dir.filePath(QStringLiteral("none"));
    QVERIFY(QDir().mkpath(folder));
    qint32 handle = 5;
    QVERIFY(!DkActiveWindowSegment(folder).read(handle));
    {
        Publisher publisher;
        QVERIFY(publisher.start(folder, 9));
    }
    // The publisher ended normally: its segment went with it.
    QVERIFY(!DkActiveWindowSegment(folder).read(handle));
    QCOMPARE(handle, 5);
}

void TestDkActiveWindowSegment::killedPublisherIsReplaced() {
    const QString folder = m_dir.filePath(QStringLiteral("killed"));
    QVERIFY(QDir().mkpath(folder));
    Publisher first;
    QVERIFY(first.start(folder, 21));
    ::kill(pid_t(first.process.processId()), SIGKILL);
    QVERIFY(first.process.waitForFinished(10000));

    qint32 handle = 0;
    QVERIFY(DkActiveWindowSegment(folder).read(handle)); // still there: nobody removed it
    QCOMPARE(handle, 21);

    DkActiveWindowSegment next(folder);
    QVERIFY(next.publish(22));
    QVERIFY(DkActiveWindowSegment(folder).read(handle));
    QCOMPARE(handle, 22);
    next.release();
    QVERIFY(!DkActiveWindowSegment(folder).read(handle)); // and this one is removed when released
}

void TestDkActiveWindowSegment::publishWhileAReaderIsAttached() {
    const QString folder = m_dir.filePath(QStringLiteral("reader"));
    QVERIFY(QDir().mkpath(folder));
    Publisher first;
    QVERIFY(first.start(folder, 31));
    ::kill(pid_t(first.process.processId()), SIGKILL);
    QVERIFY(first.process.waitForFinished(10000));

    // A second start holds the old segment while the new first process publishes.
    QSharedMemory reading;
    reading.setNativeKey(DkActiveWindowSegment(folder).nativeKey());
    QVERIFY(reading.attach(QSharedMemory::ReadOnly));
    DkActiveWindowSegment next(folder);
    QVERIFY(next.publish(32));
    qint32 handle = 0;
    QVERIFY(
        DkActiveWindowSegment::decode(QByteArray(static_cast<const char*>(reading.constData()), 4), handle));
    QCOMPARE(handle, 32);
    reading.detach();
    QVERIFY(DkActiveWindowSegment(folder).read(handle));
    QCOMPARE(handle, 32);
}

void TestDkActiveWindowSegment::foldersNeverMeet() {
    // Two users (or sessions) have two private runtime folders.
    const QString a = m_dir.filePath(QStringLiteral("user-a"));
    const QString b = m_dir.filePath(QStringLiteral("user-b"));
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
    Publisher publisherA;
    QVERIFY(publisherA.start(a, 41));
    qint32 handle = 0;
    QVERIFY(!DkActiveWindowSegment(b).read(handle));
    Publisher publisherB;
    QVERIFY(publisherB.start(b, 42));
    QVERIFY(DkActiveWindowSegment(a).read(handle));
    QCOMPARE(handle, 41);
    QVERIFY(DkActiveWindowSegment(b).read(handle));
    QCOMPARE(handle, 42);
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--publish") {
        QCoreApplication app(argc, argv);
        return runPublisher(argv);
    }
    QCoreApplication app(argc, argv);
    TestDkActiveWindowSegment test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dkactivewindowsegment.moc"
