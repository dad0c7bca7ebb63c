#include <QtTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CrashRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    QString out;
    QString err;
};

QString runtimeDir()
{
    return QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
}

QString dumpFolder()
{
    return runtimeDir() + QStringLiteral("/deskloft");
}

QString dumpFile()
{
    return dumpFolder() + QStringLiteral("/deskloft.dmp");
}

QString reporterLogPath()
{
    return QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME")) + QStringLiteral("/reporter.log");
}

QString eventsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZEBDocs/tally/events.jsonl");
}

int breakdownEvents()
{
    QFile file(eventsPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count("\"name\":\"client_breakdown\""));
}

QStringList reporterLog()
{
    QFile file(reporterLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

CrashRun runChild(const QString& filter, const QString& how, const QString& answer)
{
    QFile::remove(reporterLogPath());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEB_CRASH_REPORTER_ANSWER"), answer);
    env.insert(QStringLiteral("ZEB_CRASH_REPORTER_LOG"), reporterLogPath());
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(ZEB_CRASH_CHILD), {filter, how, QStringLiteral(ZEB_HOST)});
    CrashRun run;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        run.code = -1;
        return run;
    }
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.out = QString::fromLocal8Bit(child.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(child.readAllStandardError());
    return run;
}

QString gdbBacktrace()
{
    QProcess gdb;
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-ex"),
                                      QStringLiteral("bt"), QStringLiteral(ZEB_CRASH_CHILD), dumpFile()});
    if (!gdb.waitForFinished(240000))
        return QStringLiteral("gdb did not finish");
    return QString::fromLocal8Bit(gdb.readAllStandardOutput() + gdb.readAllStandardError());
}

int modeOf(const QString& path)
{
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

class TestDkCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void nullDereferenceLeavesDumpThatGdbReads();
    void rejectingOpensNothing();
    void plantedLinkIsNotFollowed();
    void terminateEndsWithAbort();
    void crashOnAnotherThread();
    void folderOpenToOthersGetsNoDump();
    void startupFilterOffersHomePage();
};

void TestDkCrashHandler::init()
{
    QDir(dumpFolder()).removeRecursively();
}

void TestDkCrashHandler::nullDereferenceLeavesDumpThatGdbReads()
{
    const int before = breakdownEvents();
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("segv"), QStringLiteral("accept"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGSEGV);
    QVERIFY2(run.out.contains(QStringLiteral("Error   address   0\nCPU   register:\neax   ")),
             qPrintable(run.out));
    QVERIFY2(QRegularExpression(
                 QStringLiteral("eax   [0-9a-f]+   ebx   [0-9a-f]+   ecx   [0-9a-f]+   edx   [0-9a-f]+\n"))
                 .match(run.out)
                 .hasMatch(),
             qPrintable(run.out));

    QCOMPARE(modeOf(dumpFolder()), 0700);
    QCOMPARE(modeOf(dumpFile()), 0600);
    QVERIFY(QFileInfo(dumpFile()).size() > 1024 * 1024);
    QCOMPARE(QFileInfo(dumpFile()).ownerId(), ::geteuid());

    const QString backtrace = gdbBacktrace();
    QVERIFY2(backtrace.contains(QStringLiteral("zebCrashChildDereferenceNull")), qPrintable(backtrace));
    QVERIFY2(backtrace.contains(QStringLiteral("main")), qPrintable(backtrace));
    QVERIFY2(backtrace.contains(QStringLiteral("SIGSEGV")), qPrintable(backtrace));

    const QStringList log = reporterLog();
    QVERIFY2(log.value(0).startsWith(QStringLiteral("mode crash pid ")), qPrintable(log.join('\n')));
    QVERIFY(log.contains(
        QStringLiteral("dialog 不好意思！奔溃了！|点击确定并选择 deskloaf.dmp 发送给我们|确定|取消")));
    QVERIFY(log.contains(QStringLiteral("answer accepted")));
    QVERIFY2(log.contains(QStringLiteral("open ") + QUrl::fromLocalFile(dumpFolder()).toString()),
             qPrintable(log.join('\n')));
    QCOMPARE(breakdownEvents(), before + 1);
}

void TestDkCrashHandler::rejectingOpensNothing()
{
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("segv"), QStringLiteral("reject"));
    QCOMPARE(run.status, QProcess::CrashExit);
    const QStringList log = reporterLog();
    QVERIFY2(log.contains(QStringLiteral("answer rejected")), qPrintable(log.join('\n')));
    QVERIFY(log.filter(QRegularExpression(QStringLiteral("^open "))).isEmpty());
    QVERIFY(QFileInfo(dumpFile()).isFile());
}

void TestDkCrashHandler::plantedLinkIsNotFollowed()
{
    QVERIFY(QDir().mkpath(dumpFolder()));
    QFile::setPermissions(dumpFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString victim = QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME")) + QStringLiteral("/victim");
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QVERIFY(QFile::link(victim, dumpFile()));
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("segv"), QStringLiteral("reject"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
    QVERIFY(!QFileInfo(dumpFile()).isSymLink());
    QCOMPARE(modeOf(dumpFile()), 0600);
}

void TestDkCrashHandler::terminateEndsWithAbort()
{
    const CrashRun run =
        runChild(QStringLiteral("crash"), QStringLiteral("terminate"), QStringLiteral("reject"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGABRT);
    QVERIFY(run.err.contains(QStringLiteral("terminate called")));
    const QString backtrace = gdbBacktrace();
    QVERIFY2(backtrace.contains(QStringLiteral("zebCrashChildThrowThrough")), qPrintable(backtrace));
    QVERIFY(reporterLog().value(0).startsWith(QStringLiteral("mode crash ")));
}

// The failing thread has no alternate stack of its own; its registers are still the ones in the dump.
void TestDkCrashHandler::crashOnAnotherThread()
{
    const CrashRun run =
        runChild(QStringLiteral("crash"), QStringLiteral("thread"), QStringLiteral("reject"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGSEGV);
    const QString backtrace = gdbBacktrace();
    QVERIFY2(backtrace.contains(QStringLiteral("zebCrashChildDereferenceNull")), qPrintable(backtrace));
}

void TestDkCrashHandler::folderOpenToOthersGetsNoDump()
{
    QVERIFY(QDir().mkpath(dumpFolder()));
    QVERIFY(::chmod(QFile::encodeName(dumpFolder()).constData(), 0755) == 0);
    const int before = breakdownEvents();
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("segv"), QStringLiteral("accept"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGSEGV);
    QVERIFY(!QFileInfo::exists(dumpFile()));
    QCOMPARE(modeOf(dumpFolder()), 0755); // left as it was
    const QStringList log = reporterLog();
    QVERIFY2(log.value(0).startsWith(QStringLiteral("mode crash-nodump ")), qPrintable(log.join('\n')));
    QVERIFY(log.filter(QStringLiteral("dialog")).isEmpty());
    QCOMPARE(breakdownEvents(), before + 1);
}

void TestDkCrashHandler::startupFilterOffersHomePage()
{
    const int before = breakdownEvents();
    const CrashRun run =
        runChild(QStringLiteral("startup"), QStringLiteral("segv"), QStringLiteral("accept"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGSEGV);
    QVERIFY(!run.out.contains(QStringLiteral("CPU   register:")));
    QVERIFY(!QFileInfo::exists(dumpFile()));
    const QStringList log = reporterLog();
    QVERIFY2(log.value(0).startsWith(QStringLiteral("mode startup ")), qPrintable(log.join('\n')));
    QVERIFY(log.contains(
        QStringLiteral("dialog Corvane文档|下载最新版Corvane文档，体验文档在线协作。|立即体验|取消")));
    QVERIFY(log.contains(QStringLiteral("answer accepted")));
    QVERIFY2(log.contains(QStringLiteral("open https://www.zebdocs.com/")), qPrintable(log.join('\n')));
    QCOMPARE(breakdownEvents(), before + 1);
}

QTEST_GUILESS_MAIN(TestDkCrashHandler)
#include "tst_dkcrashhandler.moc"
