// The fatal-signal handler in a child that fails on purpose. The reporter it starts is a
// recording script here (what the handler hands over); the real reporter's first part runs
// on its own below, and its dialogs are tested under X (tests/integration/shell).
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

QString testHome() {
    return QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME"));
}

QString dumpFolder() {
    return QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + QStringLiteral("/ZEBDocs/deskloft");
}

QString runtimeFolder() {
    return QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
}

// The old writer copied all memory: this child then left 69 MB, and 170 MB with "big".
constexpr qint64 kCompactDump = 8 << 20;

QString dumpFile() {
    return dumpFolder() + QStringLiteral("/deskloft.dmp");
}

QString reporterArgsPath() {
    return testHome() + QStringLiteral("/reporter-args");
}

QString recordingReporter() {
    return testHome() + QStringLiteral("/record-reporter");
}

QString eventsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZEBDocs/tally/events.jsonl");
}

int breakdownEvents() {
    QFile file(eventsPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count("\"name\":\"client_breakdown\""));
}

QStringList reporterArgs() {
    QFile file(reporterArgsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray todaysLog() {
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/ZEBDocs/dklog/") + QDate::currentDate().toString(QStringLiteral("yy-M-d")) +
               QStringLiteral(".log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CrashRun runProcess(const QString& program, const QStringList& args) {
    QProcess child;
    child.start(program, args);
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

CrashRun runChild(const QString& filter, const QString& how) {
    QFile::remove(reporterArgsPath());
    return runProcess(QStringLiteral(ZEB_CRASH_CHILD), {filter, how, recordingReporter()});
}

QString runTool(const QString& program, const QStringList& args) {
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(240000))
        return program + QStringLiteral(" did not finish");
    return QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
}

QString gdbBacktrace(const QString& command = QStringLiteral("bt")) {
    return runTool(QStringLiteral("gdb"),
                   {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-ex"), command,
                    QStringLiteral(ZEB_CRASH_CHILD), dumpFile()});
}

// The build id of an ELF file, as readelf prints it.
QString buildIdOf(const QString& path) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Build ID: ([0-9a-f]+)"))
            .match(runTool(QStringLiteral("readelf"), {QStringLiteral("-n"), path}));
    return match.captured(1);
}

bool setAge(const QString& path, int seconds) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                                                               QFileDevice::FileModificationTime);
}

int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

quint64 hexAfter(const QString& text, const QString& label) {
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::escape(label) + QStringLiteral("([0-9a-f]+)\n")).match(text);
    return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) : 0;
}

} // namespace

class TestDkCrashHandler : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void nullDereferenceLeavesDumpThatGdbReads();
    void queuedLogLinesSurviveTheCrash();
    void plantedLinkIsNotFollowed();
    void terminateEndsWithAbort();
    void crashOnAnotherThread();
    void bigHeapAndMappedFileStayOut();
    void earlierDumpIsKept();
    void reporterKeepsTheNewestDumps();
    void folderOpenToOthersGetsNoDump();
    void startupFilterStartsTheStartupReporter();
    void reporterSendsTheEventAndLogs();
};

void TestDkCrashHandler::initTestCase() {
    QFile script(recordingReporter());
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" +
                 QFile::encodeName(reporterArgsPath()) + "'\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestDkCrashHandler::init() {
    QDir(dumpFolder()).removeRecursively();
}

void TestDkCrashHandler::nullDereferenceLeavesDumpThatGdbReads() {
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("segv"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGSEGV);
    // The error address is the faulting instruction, inside the function that stored
    // through the null pointer; the data address, 0, has a line of its own.
    const quint64 function = hexAfter(run.out, QStringLiteral("function "));
    const quint64 pc = hexAfter(run.out, QStringLiteral("Error   address   "));
    QVERIFY2(function != 0 && pc >= function && pc < function + 64, qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("\nData   address   0\nCPU   register:\neax   ")),
             qPrintable(run.out));
    QVERIFY2(QRegularExpression(
                 QStringLiteral("eax   [0-9a-f]+   ebx   [0-9a-f]+   ecx   [0-9a-f]+   edx   [0-9a-f]+\n"))
                 .match(run.out)
                 .hasMatch(),
             qPrintable(run.out));

    QCOMPARE(modeOf(dumpFolder()), 0700);
    QCOMPARE(modeOf(dumpFile()), 0600);
    const qint64 size = QFileInfo(dumpFile()).size();
    QVERIFY2(size > 64 * 1024 && size < kCompactDump, qPrintable(QString::number(size)));
    QCOMPARE(QFileInfo(dumpFile()).ownerId(), ::geteuid());
    QVERIFY(!QFileInfo::exists(runtimeFolder() + QStringLiteral("/deskloft")));

    const QString backtrace = gdbBacktrace();
    QVERIFY2(backtrace.contains(QStringLiteral("zebCrashChildDereferenceNull")), qPrintable(backtrace));
    QVERIFY2(backtrace.contains(QStringLiteral("main")), qPrintable(backtrace));
    QVERIFY2(backtrace.contains(QStringLiteral("SIGSEGV")), qPrintable(backtrace));

    // The module list with build ids, as a tool that knows no debugger reads it.
    const QString modules =
        runTool(QStringLiteral("eu-unstrip"), {QStringLiteral("-n"), QStringLiteral("--core=") + dumpFile()});
    const QString childId = buildIdOf(QStringLiteral(ZEB_CRASH_CHILD));
    QVERIFY(!childId.isEmpty());
    QVERIFY2(modules.contains(childId + QLatin1Char('@')), qPrintable(modules));
    QVERIFY2(QRegularExpression(QStringLiteral("[0-9a-f]{40}@0x[0-9a-f]+ \\S+ \\S+ \\S*libQt6Core"))
                 .match(modules)
                 .hasMatch(),
             qPrintable(modules));
    const QString libraries = gdbBacktrace(QStringLiteral("info sharedlibrary"));
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Core.so")), qPrintable(libraries));

    const QStringList args = reporterArgs();
    QCOMPARE(args.size(), 4);
    QCOMPARE(args.mid(0, 3),
             (QStringList{QStringLiteral("--crash-reporter"), QStringLiteral("crash"), dumpFolder()}));
    QVERIFY(args.at(3).toInt() > 0);
}

// With no reporter to wait for and no dump to write, the process ends well within the
// writer's batching delay: only the handler can still get those lines out.
void TestDkCrashHandler::queuedLogLinesSurviveTheCrash() {
    const CrashRun run =
        runProcess(QStringLiteral(ZEB_CRASH_CHILD),
                   {QStringLiteral("startup"), QStringLiteral("log"), testHome() + "/no-reporter"});
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGSEGV);
    const QByteArray log = todaysLog();
    int last = -1;
    for (const QByteArray& line : log.split('\n')) {
        const qsizetype at = line.indexOf("queued before the crash ");
        if (at < 0)
            continue;
        const int number = line.mid(at + 24).toInt();
        QVERIFY2(number == last + 1, line.constData()); // all of them, in order, each once
        last = number;
    }
    QCOMPARE(last, 39);
}

void TestDkCrashHandler::plantedLinkIsNotFollowed() {
    QVERIFY(QDir().mkpath(dumpFolder()));
    QFile::setPermissions(dumpFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString victim = testHome() + QStringLiteral("/victim");
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QVERIFY(QFile::link(victim, dumpFile()));
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("segv"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
    QVERIFY(!QFileInfo(dumpFile()).isSymLink());
    QCOMPARE(modeOf(dumpFile()), 0600);
}

void TestDkCrashHandler::terminateEndsWithAbort() {
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("terminate"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGABRT);
    QVERIFY(run.err.contains(QStringLiteral("terminate called")));
    QVERIFY2(!run.out.contains(QStringLiteral("Data   address")), qPrintable(run.out)); // no memory fault
    const QString backtrace = gdbBacktrace();
    QVERIFY2(backtrace.contains(QStringLiteral("zebCrashChildThrowThrough")), qPrintable(backtrace));
    QCOMPARE(reporterArgs().value(1), QStringLiteral("crash"));
}

// The failing thread has no alternate stack of its own; its registers are still the ones in the
// dump, the first thread's. The main thread, waiting for it, has its own registers and stack,
// and so does, less completely, a thread that blocks every signal.
void TestDkCrashHandler::crashOnAnotherThread() {
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("thread"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGSEGV);
    const QString backtrace = gdbBacktrace();
    QVERIFY2(backtrace.contains(QStringLiteral("zebCrashChildDereferenceNull")), qPrintable(backtrace));
    const QString all = gdbBacktrace(QStringLiteral("thread apply all bt"));
    const QStringList threads = all.split(QStringLiteral("\nThread "), Qt::SkipEmptyParts).mid(1);
    QCOMPARE(threads.size(), 3);
    const auto threadWith = [&threads](const char* function) {
        for (const QString& thread : threads) {
            if (thread.contains(QLatin1String(function)))
                return thread;
        }
        return QString();
    };
    QVERIFY2(threadWith("std::thread::join").contains(QStringLiteral(" main (")), qPrintable(all));
    // The thread that blocks every signal still shows where it waits: only its stack and
    // instruction pointers are known, so unwinding stops at the first frame that needs more.
    QVERIFY2(threadWith("zebCrashChildWaitBlocked").contains(QStringLiteral("read")), qPrintable(all));
}

void TestDkCrashHandler::bigHeapAndMappedFileStayOut() {
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("big"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QVERIFY2(run.out.contains(QStringLiteral("touched ")), qPrintable(run.out + run.err));
    const qint64 size = QFileInfo(dumpFile()).size();
    QVERIFY2(size > 0 && size < kCompactDump, qPrintable(QString::number(size)));
    QVERIFY(gdbBacktrace().contains(QStringLiteral("zebCrashChildDereferenceNull")));
}

// A second crash renames the first dump after its time instead of replacing it.
void TestDkCrashHandler::earlierDumpIsKept() {
    QCOMPARE(runChild(QStringLiteral("crash"), QStringLiteral("segv")).code, SIGSEGV);
    QVERIFY(setAge(dumpFile(), 3600));
    const QDateTime first = QFileInfo(dumpFile()).lastModified().toUTC();
    QCOMPARE(runChild(QStringLiteral("crash"), QStringLiteral("segv")).code, SIGSEGV);
    const QString earlier = QStringLiteral("deskloft-") + first.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                            QStringLiteral(".dmp");
    QCOMPARE(QDir(dumpFolder()).entryList(QDir::Files, QDir::Name),
             (QStringList{earlier, QStringLiteral("deskloft.dmp")}));
    QCOMPARE(modeOf(dumpFolder() + QLatin1Char('/') + earlier), 0600);
    QVERIFY(QFileInfo(dumpFile()).lastModified() >
            QFileInfo(dumpFolder() + QLatin1Char('/') + earlier).lastModified());
}

// The reporter removes all but the three newest dumps, and nothing else of the folder.
void TestDkCrashHandler::reporterKeepsTheNewestDumps() {
    QVERIFY(QDir().mkpath(dumpFolder()));
    QVERIFY(::chmod(QFile::encodeName(dumpFolder()).constData(), 0700) == 0); // as the handler makes it
    const QStringList names{QStringLiteral("deskloft.dmp"),
                            QStringLiteral("deskloft-20260101-000004.dmp"),
                            QStringLiteral("deskloft-20260101-000003.dmp"),
                            QStringLiteral("deskloft-20260101-000002.dmp"),
                            QStringLiteral("deskloft-20260101-000001.dmp"),
                            QStringLiteral("notes.txt")};
    for (int i = 0; i < names.size(); ++i) {
        QFile file(dumpFolder() + QLatin1Char('/') + names.at(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(setAge(file.fileName(), 60 * (i + 1)));
    }
    const CrashRun run = runProcess(QStringLiteral(ZEB_HOST),
                                    {QStringLiteral("--crash-reporter"), QStringLiteral("crash-nodump"),
                                     dumpFolder(), QStringLiteral("4243")});
    QCOMPARE(run.code, 0);
    QCOMPARE(QDir(dumpFolder()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("deskloft-20260101-000003.dmp"),
                          QStringLiteral("deskloft-20260101-000004.dmp"), QStringLiteral("deskloft.dmp"),
                          QStringLiteral("notes.txt")}));
}

void TestDkCrashHandler::folderOpenToOthersGetsNoDump() {
    QVERIFY(QDir().mkpath(dumpFolder()));
    QVERIFY(::chmod(QFile::encodeName(dumpFolder()).constData(), 0755) == 0);
    const CrashRun run = runChild(QStringLiteral("crash"), QStringLiteral("segv"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGSEGV);
    QVERIFY(!QFileInfo::exists(dumpFile()));
    QCOMPARE(modeOf(dumpFolder()), 0755); // left as it was
    QCOMPARE(reporterArgs().value(1), QStringLiteral("crash-nodump"));
}

void TestDkCrashHandler::startupFilterStartsTheStartupReporter() {
    const CrashRun run = runChild(QStringLiteral("startup"), QStringLiteral("segv"));
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, SIGSEGV);
    QVERIFY(!run.out.contains(QStringLiteral("CPU   register:")));
    QVERIFY(!QFileInfo::exists(dumpFile()));
    QCOMPARE(reporterArgs().value(1), QStringLiteral("startup"));
}

// Without a dump there is no dialog: the reporter's first part is all that runs.
void TestDkCrashHandler::reporterSendsTheEventAndLogs() {
    const int before = breakdownEvents();
    const CrashRun run = runProcess(QStringLiteral(ZEB_HOST),
                                    {QStringLiteral("--crash-reporter"), QStringLiteral("crash-nodump"),
                                     dumpFolder(), QStringLiteral("4242")});
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.code, 0);
    QCOMPARE(breakdownEvents(), before + 1);
    QVERIFY(todaysLog().contains("client process 4242 ended by a fatal error (crash-nodump)"));

    const CrashRun unknown =
        runProcess(QStringLiteral(ZEB_HOST), {QStringLiteral("--crash-reporter"), QStringLiteral("other"),
                                              dumpFolder(), QStringLiteral("1")});
    QCOMPARE(unknown.code, 2);
    QCOMPARE(breakdownEvents(), before + 1);
}

QTEST_GUILESS_MAIN(TestDkCrashHandler)
#include "tst_dkcrashhandler.moc"
