#include "dknamedlock.h"
#include "dkprivatefolder.h"

#include <QtTest>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

class TestDkNamedLock : public QObject {
    Q_OBJECT

private slots:
    void exclusiveWithinProcess();
    void exclusiveAcrossProcesses();
    void releasedWhenHolderDies();
    void blockingLockWaitsForRelease();
    void leavesNothingBehind();
    void exclusiveWhileHoldersComeAndGo();
    void badNames_data();
    void badNames();
    void privateFolderChecks();
    void fallbackWithoutRuntimeDir();
};

void TestDkNamedLock::exclusiveWithinProcess() {
    DkNamedLock first(QStringLiteral("DkMainProcess"));
    DkNamedLock second(QStringLiteral("DkMainProcess"));
    QVERIFY(first.tryLock());
    QVERIFY(!second.tryLock());
    first.unlock();
    QVERIFY(second.tryLock());
    QVERIFY(second.filePath().startsWith(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"))));
}

namespace {

// A shell that holds the lock file with flock(1) would need util-linux; a child of this
// test holds it instead.
QProcess* startHolder(const QString& path) {
    auto* child = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEB_LOCK_HOLD"), path);
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), {});
    return child;
}

} // namespace

void TestDkNamedLock::exclusiveAcrossProcesses() {
    DkNamedLock mine(QStringLiteral("crossProcess"));
    std::unique_ptr<QProcess> holder(startHolder(mine.filePath()));
    QVERIFY(holder->waitForReadyRead(30000)); // "held" once it has the lock
    QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
    QVERIFY(!mine.tryLock());
    holder->write("\n"); // lets it go
    QVERIFY(holder->waitForFinished(30000));
    QVERIFY(mine.tryLock());
}

void TestDkNamedLock::releasedWhenHolderDies() {
    DkNamedLock mine(QStringLiteral("crashHolder"));
    std::unique_ptr<QProcess> holder(startHolder(mine.filePath()));
    QVERIFY(holder->waitForReadyRead(30000));
    QVERIFY(!mine.tryLock());
    holder->kill();
    QVERIFY(holder->waitForFinished(30000));
    QVERIFY(mine.tryLock());
}

void TestDkNamedLock::blockingLockWaitsForRelease() {
    DkNamedLock first(QStringLiteral("blocking"));
    QVERIFY(first.lock());
    std::atomic<bool> acquired{false};
    QThread* waiter = QThread::create([&] {
        DkNamedLock second(QStringLiteral("blocking"));
        acquired = second.lock();
    });
    waiter->start();
    QVERIFY(!waiter->wait(300)); // still waiting while the first holds it
    QVERIFY(!acquired);
    first.unlock();
    QVERIFY(waiter->wait(30000));
    QVERIFY(acquired);
    delete waiter;
}

void TestDkNamedLock::leavesNothingBehind() {
    const QString folder = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    const QString path = folder + QStringLiteral("/leftBehind");
    {
        DkNamedLock lock(QStringLiteral("leftBehind"));
        QVERIFY(lock.tryLock());
        QVERIFY(QFileInfo::exists(path));
        lock.unlock();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(lock.lock());
    }
    QVERIFY(!QFileInfo::exists(path)); // the destructor lets go too

    // A holder in another process that ends normally leaves nothing either.
    std::unique_ptr<QProcess> holder(startHolder(path));
    QVERIFY(holder->waitForReadyRead(30000));
    QVERIFY(QFileInfo::exists(path));
    holder->write("\n");
    QVERIFY(holder->waitForFinished(30000));
    QVERIFY(!QFileInfo::exists(path));

    // One that dies leaves its file; the next holder takes it over and removes it.
    holder.reset(startHolder(path));
    QVERIFY(holder->waitForReadyRead(30000));
    holder->kill();
    QVERIFY(holder->waitForFinished(30000));
    DkNamedLock next(QStringLiteral("leftBehind"));
    QVERIFY(next.tryLock());
    next.unlock();
    QVERIFY(!QFileInfo::exists(path));
}

// Holders that remove the file as they let go must not let two others in at once: one
// that waited on the removed file has to notice and lock the new one.
void TestDkNamedLock::exclusiveWhileHoldersComeAndGo() {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                DkNamedLock lock(QStringLiteral("contended"));
                if (!lock.lock())
                    return;
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                std::this_thread::yield();
                inside.fetch_sub(1);
                ++rounds;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(rounds.load(), 6 * 300);
    QCOMPARE(overlaps.load(), 0);
    QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) +
                               QStringLiteral("/contended")));
}

void TestDkNamedLock::badNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("slash") << "../escape";
    QTest::newRow("dot dot") << "..";
}

void TestDkNamedLock::badNames() {
    QFETCH(QString, name);
    DkNamedLock lock(name);
    QVERIFY(!lock.tryLock());
    QVERIFY(!lock.lock());
}

void TestDkNamedLock::privateFolderChecks() {
    const QString base = QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME"));
    QVERIFY(!base.isEmpty());
    const QString open = base + QStringLiteral("/open");
    QVERIFY(QDir().mkpath(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    QVERIFY(!DkOs::isPrivateFolder(open));
    QVERIFY(!DkOs::preparePrivateFolder(open)); // an existing folder is checked, not changed

    const QString fresh = base + QStringLiteral("/fresh");
    QVERIFY(DkOs::preparePrivateFolder(fresh));
    QFileInfo info(fresh);
    QCOMPARE(int(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther)), 0);

    const QString link = base + QStringLiteral("/link");
    QVERIFY(QFile::link(fresh, link));
    QVERIFY(!DkOs::isPrivateFolder(link));
    QVERIFY(!DkOs::preparePrivateFolder(link));
}

void TestDkNamedLock::fallbackWithoutRuntimeDir() {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QString tmp = QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME")) + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(tmp));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QString folder = DkOs::privateRuntimeFolder();
    qputenv("XDG_RUNTIME_DIR", saved);
    qputenv("TMPDIR", savedTmp);
    QCOMPARE(folder, tmp + QStringLiteral("/zebdocs-") + QString::number(::geteuid()));
    QVERIFY(DkOs::isPrivateFolder(folder));
    DkNamedLock lock(QStringLiteral("DkMainProcess"), folder);
    QVERIFY(lock.tryLock());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray holdPath = qgetenv("ZEB_LOCK_HOLD");
    if (!holdPath.isEmpty()) {
        const QFileInfo info(QFile::decodeName(holdPath));
        DkNamedLock lock(info.fileName(), info.path());
        if (!lock.lock())
            return 1;
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        std::getchar();
        return 0;
    }
    TestDkNamedLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dknamedlock.moc"
