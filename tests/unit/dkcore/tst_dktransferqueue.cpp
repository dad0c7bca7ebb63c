// The per-user transfer queue file: where it lives, round trip, atomic replacement, and
// what happens to a file that cannot be read.

#include "dkfolders.h"
#include "dktransferqueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace DkCore;

class TestDkTransferQueue final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void pathIsPerUser_data();
    void pathIsPerUser();
    void roundTrip();
    void emptyQueueRemovesFile();
    void unreadableFileIsMovedAside_data();
    void unreadableFileIsMovedAside();

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestDkTransferQueue::init() {
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    DkAllCommon::setRootFolder(m_root->path());
}

void TestDkTransferQueue::pathIsPerUser_data() {
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("valid");
    QTest::newRow("service id") << "12" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("climbing") << "../12" << false;
    QTest::newRow("slash") << "1/2" << false;
    QTest::newRow("letters") << "1a" << false;
}

void TestDkTransferQueue::pathIsPerUser() {
    QFETCH(QString, userId);
    QFETCH(bool, valid);
    const QString path = DkTransferQueue::pathFor(userId);
    if (!valid) {
        QCOMPARE(path, QString());
        return;
    }
    QCOMPARE(path, m_root->path() + QStringLiteral("/users/12/transfers.json"));
    const QFileInfo folder(QFileInfo(path).path());
    QVERIFY(folder.isDir());
    QCOMPARE(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QVERIFY(DkTransferQueue::pathFor(QStringLiteral("13")) != path);
}

void TestDkTransferQueue::roundTrip() {
    const DkTransferQueue queue(DkTransferQueue::pathFor(QStringLiteral("3")));
    const QList<QJsonObject> transfers{QJsonObject{{QStringLiteral("kind"), QStringLiteral("download")},
                                                   {QStringLiteral("fileId"), QStringLiteral("7")}},
                                       QJsonObject{{QStringLiteral("kind"), QStringLiteral("upload")},
                                                   {QStringLiteral("path"), QStringLiteral("/tmp/资料")}}};
    QVERIFY(queue.save(transfers, {QStringLiteral("uAbc")}));
    QCOMPARE(QFileInfo(queue.path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                      QFileDevice::WriteGroup | QFileDevice::WriteOther),
             0);
    // Replaced whole: nothing beside the file (no temporary left).
    QCOMPARE(QDir(QFileInfo(queue.path()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("transfers.json")});

    QList<QJsonObject> loaded;
    QStringList discards;
    QVERIFY(queue.load(loaded, discards));
    QCOMPARE(loaded, transfers);
    QCOMPARE(discards, QStringList{QStringLiteral("uAbc")});
}

void TestDkTransferQueue::emptyQueueRemovesFile() {
    const DkTransferQueue queue(DkTransferQueue::pathFor(QStringLiteral("3")));
    QVERIFY(queue.save({QJsonObject{{QStringLiteral("kind"), QStringLiteral("download")}}}, {}));
    QVERIFY(QFileInfo::exists(queue.path()));
    QVERIFY(queue.save({}, {}));
    QVERIFY(!QFileInfo::exists(queue.path()));
    QList<QJsonObject> loaded;
    QStringList discards;
    QVERIFY(queue.load(loaded, discards)); // no file: an empty queue
    QVERIFY(loaded.isEmpty());
}

void TestDkTransferQueue::unreadableFileIsMovedAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"version\":1,\"transfers\":[");
    QTest::newRow("not an object") << QByteArray("[1,2]");
    QTest::newRow("unknown version") << QByteArray("{\"version\":99,\"transfers\":[]}");
}

void TestDkTransferQueue::unreadableFileIsMovedAside() {
    QFETCH(QByteArray, content);
    const DkTransferQueue queue(DkTransferQueue::pathFor(QStringLiteral("4")));
    {
        QFile file(queue.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QList<QJsonObject> loaded{QJsonObject{}};
    QStringList discards{QStringLiteral("x")};
    QVERIFY(!queue.load(loaded, discards));
    QVERIFY(loaded.isEmpty());
    QVERIFY(discards.isEmpty());
    QVERIFY(!QFileInfo::exists(queue.path()));
    QFile aside(queue.path() + QStringLiteral(".bad"));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), content); // kept for a look, not lost
}

QTEST_GUILESS_MAIN(TestDkTransferQueue)
#include "tst_dktransferqueue.moc"
