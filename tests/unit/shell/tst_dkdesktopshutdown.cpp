/*
 * Checks how a signal ends the client: the first one leaves the event loop in order, while a
 * second one, or a time limit that runs out, ends the process at once. Cases the process survives
 * raise the signal in the test itself. The others start this same executable again with "--child",
 * and the parent follows its output, sends signals at known points and then reads its exit status,
 * standard error and the log file both share. The child goes through install, the loop, loopEnded
 * and finish in that order, with a sleep before finish standing for a slow shut-down.
 */
#include "dkdesktopshutdown.h"
#include "dklog.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstring>

namespace {

// This executable run as a client: "--child BOUND HANG QUIT". The loop quits on a signal, or
// on its own after QUIT ms when that is more than 0; then the "shut-down" takes HANG ms. The
// exit status is what the process ended with.
int runChild(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    DkDesktopShutdown shutdown(QByteArray(argv[2]).toInt());
    // Status 2 sets a failed install apart from the 0 of an orderly end.
    if (!shutdown.install())
        return 2;
    if (const int quitMs = QByteArray(argv[4]).toInt(); quitMs > 0)
        QTimer::singleShot(quitMs, [] { QCoreApplication::exit(0); });
    // The parent waits for this line before it sends a signal, so it may come only after install.
    // The flush is needed because output to a pipe is buffered, and the parent would wait in vain.
    std::puts("installed");
    std::fflush(stdout);
    const int result = QCoreApplication::exec();
    std::printf("loop ended: %d\n", result);
    std::fflush(stdout);
    // Called before the sleep, so that a signal arriving during it counts as one during the
    // shut-down.
    shutdown.loopEnded();
    QThread::msleep(QByteArray(argv[3]).toULong());
    shutdown.finish();
    return result;
}

// With a null new action, sigaction only reports the present handler and changes nothing.
sighandler_t dispositionOf(int signo) {
    struct sigaction current {};
    ::sigaction(signo, nullptr, &current);
    return current.sa_handler;
}

} // namespace

class TstDkDesktopShutdown : public QObject {
    Q_OBJECT

private slots:
    void firstSignalQuitsTheLoop_data();
    void firstSignalQuitsTheLoop();
    void ignoredSignalStaysIgnored();
    void processEnds_data();
    void processEnds();
};

void TstDkDesktopShutdown::firstSignalQuitsTheLoop_data() {
    QTest::addColumn<int>("signo");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TstDkDesktopShutdown::firstSignalQuitsTheLoop() {
    QFETCH(int, signo);
    DkDesktopShutdown shutdown;
    QVERIFY(shutdown.install());
    QSignalSpy requested(&shutdown, &DkDesktopShutdown::shutdownRequested);
    // Raised from a timer, so the signal comes when the loop is running and there is something to
    // quit.
    QTimer::singleShot(0, [signo] { ::raise(signo); });
    QTimer failsafe;
    // If the signal does not quit the loop, exit code 7 after 30 seconds fails the comparison
    // below instead of hanging the test.
    failsafe.callOnTimeout([] { QCoreApplication::exit(7); });
    failsafe.start(30000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().first().toInt(), signo);
    QCOMPARE(shutdown.requestedBy(), signo);
    QFile log(DkAllCommon::getLogFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The row's name is also the signal's name in the log, for example "shutdown: SIGTERM
    // received".
    QVERIFY(log.readAll().contains(QByteArray("shutdown: ") + QTest::currentDataTag() + " received"));

    shutdown.finish();
    QVERIFY(dispositionOf(signo) == SIG_DFL); // once over, a signal ends the process again
}

void TstDkDesktopShutdown::ignoredSignalStaysIgnored() {
    ::signal(SIGHUP, SIG_IGN);
    {
        // The block ends the object's life without a call to finish, so the checks after it show
        // what its destructor puts back.
        DkDesktopShutdown shutdown;
        QVERIFY(shutdown.install());
        // A signal ignored before install, as nohup does with SIGHUP, stays ignored, while SIGTERM
        // gets a handler.
        QVERIFY(dispositionOf(SIGHUP) == SIG_IGN);
        QVERIFY(dispositionOf(SIGTERM) != SIG_DFL);
    }
    QVERIFY(dispositionOf(SIGHUP) == SIG_IGN);
    QVERIFY(dispositionOf(SIGTERM) == SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
}

void TstDkDesktopShutdown::processEnds_data() {
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<int>("hangMs");
    QTest::addColumn<int>("first");    // 0: the loop ends on its own, as when the last window closes
    QTest::addColumn<int>("second");   // 0: none
    QTest::addColumn<int>("killedBy"); // 0: exit status 0
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("orderly end") << 60000 << 0 << SIGHUP << 0 << 0 << QString();
    QTest::newRow("second signal") << 60000 << 60000 << SIGTERM << SIGTERM << SIGTERM
                                   << QStringLiteral(
                                          "shutdown: a second signal after SIGTERM, ending at once");
    // The process ends by SIGINT although SIGHUP came last: the first signal decides the exit
    // status.
    QTest::newRow("second signal of another kind")
        << 60000 << 60000 << SIGINT << SIGHUP << SIGINT
        << QStringLiteral("shutdown: a second signal after SIGINT, ending at once");
    // A limit of 300 ms against a hang of 60 s, with no second signal: only the limit can end this
    // child early.
    QTest::newRow("time runs out") << 300 << 60000 << SIGTERM << 0 << SIGTERM
                                   << QStringLiteral(
                                          "shutdown: not ended in time after SIGTERM, ending at once");
    // The shut-down takes 1500 ms, five times the limit, and still ends with status 0, because the
    // limit applies only once a signal has come.
    QTest::newRow("no signal: no time limit") << 300 << 1500 << 0 << 0 << 0 << QString();
    QTest::newRow("a signal during the shut-down after the last window")
        << 60000 << 60000 << 0 << SIGTERM << SIGTERM
        << QStringLiteral("shutdown: SIGTERM during the shut-down, ending at once");
}

void TstDkDesktopShutdown::processEnds() {
    QFETCH(int, boundMs);
    QFETCH(int, hangMs);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, killedBy);
    QFETCH(QString, lastLine);
    // Lines left by an earlier row would otherwise satisfy, or spoil, the checks on the log below.
    QFile::remove(DkAllCommon::getLogFilePath());

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::number(boundMs), QString::number(hangMs),
                 QString::number(first ? 0 : 100)});
    QVERIFY(child.waitForStarted(20000));
    QByteArray output;
    // Each read empties the pipe, so the pieces are collected in output. The wait for "loop ended"
    // goes on with the same buffer and misses nothing that came along early.
    QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains("installed"), 20000);
    if (first)
        ::kill(pid_t(child.processId()), first);
    // The second signal is held back until the loop has ended, so it falls into the child's sleep
    // and not into the loop.
    QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains("loop ended: 0"), 20000);
    if (second)
        ::kill(pid_t(child.processId()), second);
    // Far less than the hang where a signal ends it: the process did not wait for it.
    QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(20000));
    if (killedBy) {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // On Unix, QProcess gives the signal's number as the exit code of a process that a signal
        // ended.
        QCOMPARE(child.exitCode(), killedBy);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
    QFile log(DkAllCommon::getLogFilePath());
    const QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    // This line belongs to a signal that quits the loop. In the last row the signal comes after
    // the loop and is logged in other words.
    QCOMPARE(text.contains(QStringLiteral(" received")), first != 0);
    if (!lastLine.isEmpty()) {
        QVERIFY2(text.trimmed().endsWith(lastLine), qPrintable(text));
        // The reason for ending at once must be on standard error as well as at the end of the
        // log.
        QVERIFY(QString::fromUtf8(child.readAllStandardError()).contains(lastLine));
    }
}

int main(int argc, char** argv) {
    // The child role needs exactly these five arguments; with other arguments the process is the
    // test, and they go on to QtTest.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TstDkDesktopShutdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dkdesktopshutdown.moc"
