#include "dkhdidmanager.h"
#include "dkosregistry.h"

#include <QtTest>
#include <cstdio>

// Run as a child with ZEB_OS_CHILD=deviceid: prints this process's device identifier.
class TestDkDeviceIdLive : public QObject {
    Q_OBJECT

private slots:
    void stableAcrossProcesses();
    void matchesThisMachine();
    void concurrentCallersAgree();
};

namespace {

QString childDeviceId(const QString& configHome, const QString& mode = QStringLiteral("deviceid")) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEB_OS_CHILD"), mode);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QStringLiteral("child failed");
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed();
}

} // namespace

void TestDkDeviceIdLive::stableAcrossProcesses() {
    const QString home = QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME"));
    const QString first = home + QStringLiteral("/config-a");
    const QString second = home + QStringLiteral("/config-b");
    QVERIFY(QDir().mkpath(first));
    QVERIFY(QDir().mkpath(second));

    const QString computed = childDeviceId(first);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(computed).hasMatch(),
             qPrintable(computed));
    QCOMPARE(childDeviceId(first), computed);  // read back from "InfoHD"
    QCOMPARE(childDeviceId(second), computed); // computed again from the same hardware
    QVERIFY(QFile::exists(first + QStringLiteral("/Corvane/ZEBDocs.conf")));
}

// The identifier is the digest of what this machine's disk and adapters give.
void TestDkDeviceIdLive::matchesThisMachine() {
    QVERIFY(DkOs::readRegistryValue(QStringLiteral("InfoHD")).isEmpty());
    const QByteArray source = DkAllCommon::getDiskSignature() + "|deskmark|" + DkAllCommon::getMacList();
    qInfo() << "source text" << source;
    QCOMPARE(DkAllCommon::getDeviceId(), QCryptographicHash::hash(source, QCryptographicHash::Md5).toHex());
}

// Eight threads of a fresh process ask at once: one worker, one answer.
void TestDkDeviceIdLive::concurrentCallersAgree() {
    const QString config = QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME")) + QStringLiteral("/config-c");
    QVERIFY(QDir().mkpath(config));
    const QString answer = childDeviceId(config, QStringLiteral("threads"));
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(answer).hasMatch(),
             qPrintable(answer));
    QCOMPARE(answer,
             childDeviceId(QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME")) + QStringLiteral("/config-a")));
}

namespace {

int concurrentChild() {
    QList<QString> answers(8);
    QList<QThread*> threads;
    for (int i = 0; i < answers.size(); ++i)
        threads.append(
            QThread::create([&answers, i] { answers[i] = DkHdIdManager::instance().getHdId(5000); }));
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    for (const QString& answer : answers) {
        if (answer != answers.first())
            return 3;
    }
    std::printf("%s\n", qPrintable(answers.first()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qgetenv("ZEB_OS_CHILD") == "deviceid") {
        std::printf("%s\n", DkAllCommon::getDeviceId().constData());
        return 0;
    }
    if (qgetenv("ZEB_OS_CHILD") == "threads")
        return concurrentChild();
    TestDkDeviceIdLive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dkdeviceidlive.moc"
