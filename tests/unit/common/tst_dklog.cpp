#include "dkfolders.h"
#include "dklog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/stat.h>

using namespace DkAllCommon;

namespace {

QString todaysName() {
    const QDate d = QDate::currentDate();
    return QStringLiteral("%1-%2-%3.log")
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(d.month())
        .arg(d.day());
}

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Lines written concurrently must each come out whole: "<time> <tag>-<n> <padding>".
int countWholeLines(const QStringList& lines, const QString& tag) {
    static const QRegularExpression shape(
        QStringLiteral("^\\d{1,2}:\\d{1,2}:\\d{1,2}\\.\\d{1,3} (\\S+)-(\\d+) x{200}$"));
    int count = 0;
    for (const QString& line : lines) {
        const auto m = shape.match(line);
        if (m.hasMatch() && m.captured(1).startsWith(tag))
            ++count;
    }
    return count;
}

} // namespace

class TstDkLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void lineFormat_data();
    void lineFormat();
    void controlCharactersAreEscaped_data();
    void controlCharactersAreEscaped();
    void forgedLinesStayInTheirLine();
    void longTextIsOneLine();
    void lostLinesAreToldOnce_data();
    void lostLinesAreToldOnce();
    void firstLineCreatesTodaysPrivateFile();
    void newDayKeepsSevenNewestFiles();
    void threadsNeverInterleave();
    void processesNeverInterleave();
    void unknownRootFolderNeverThrows();

private:
    QTemporaryDir m_root;
};

void TstDkLog::init() {
    QVERIFY(m_root.isValid());
    setRootFolder(m_root.path() + QStringLiteral("/ZEBDocs"));
    QDir(m_root.path() + QStringLiteral("/ZEBDocs/dklog")).removeRecursively();
}

void TstDkLog::lineFormat_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no zero padding") << QTime(9, 5, 3, 7) << QStringLiteral("9:5:3.7 hello\n");
    QTest::newRow("two-digit fields") << QTime(23, 59, 58, 999) << QStringLiteral("23:59:58.999 hello\n");
    QTest::newRow("midnight") << QTime(0, 0, 0, 0) << QStringLiteral("0:0:0.0 hello\n");
    QTest::newRow("round milliseconds") << QTime(12, 30, 0, 500) << QStringLiteral("12:30:0.500 hello\n");
}

void TstDkLog::lineFormat() {
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    QCOMPARE(logLine(time, QStringLiteral("hello")), expected);
}

void TstDkLog::controlCharactersAreEscaped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("newline") << QStringLiteral("a\nb") << QStringLiteral("a\\nb");
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
    QTest::newRow("CR LF") << QStringLiteral("a\r\n") << QStringLiteral("a\\r\\n");
    QTest::newRow("NUL") << QString(QStringLiteral("a%1b")).arg(QChar(0)) << QStringLiteral("a\\x00b");
    QTest::newRow("ANSI escape") << QStringLiteral("\x1b[31mred\x1b[0m")
                                 << QStringLiteral("\\x1b[31mred\\x1b[0m");
    QTest::newRow("DEL and C1 CSI") << QStringLiteral("a\x7f\u009bb") << QStringLiteral("a\\x7f\\x9bb");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2029") << QStringLiteral("a\\u2028b\\u2029");
    QTest::newRow("tab and text stay")
        << QStringLiteral("登录\t失败 \\n") << QStringLiteral("登录\t失败 \\n");
}

void TstDkLog::controlCharactersAreEscaped() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(escapeLogText(text), expected);
    QCOMPARE(logLine(QTime(1, 2, 3, 4), text), QStringLiteral("1:2:3.4 ") + expected + QLatin1Char('\n'));
}

// A message from the service that tries to write a line of its own.
void TstDkLog::forgedLinesStayInTheirLine() {
    writeLog(QStringLiteral("login failed: bad password\n9:0:0.0 userManager receive loginSuccess\rx"));
    writeLog(QStringLiteral("next"));
    const QStringList lines = readLines(getLogFilePath());
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(
                 " login failed: bad password\\n9:0:0.0 userManager receive loginSuccess\\rx")),
             qPrintable(lines.at(0)));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" next")));
}

void TstDkLog::longTextIsOneLine() {
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("%1\n").arg(i % 10, 9, 10, QLatin1Char('0')); // 100 000 characters
    QCOMPARE(text.size(), 100000);
    writeLog(text);
    QFile file(getLogFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.count('\n'), 1);
    QVERIFY(bytes.endsWith('\n'));
    QCOMPARE(bytes.count("\\n"), 10000);
    QVERIFY(bytes.size() > 110000);
}

// A child writes forty lines that cannot be kept. A data folder that cannot be written is the
// client's start-up check's to tell, so the log says nothing of it; a log file that cannot be
// opened in a folder that can be written is told once, by its path.
void TstDkLog::lostLinesAreToldOnce_data() {
    QTest::addColumn<QString>("blocker"); // a plain file made below the temporary folder
    QTest::addColumn<QString>("root");    // below the temporary folder
    QTest::addColumn<QString>("folder");  // a folder made below the temporary folder; empty: none
    QTest::addColumn<int>("lines");
    QTest::newRow("data folder below a plain file") << "/plain-file"
                                                    << "/plain-file/ZEBDocs"
                                                    << "" << 0;
    QTest::newRow("log folder is a plain file") << "/ZEBDocs/dklog"
                                                << "/ZEBDocs"
                                                << "" << 0;
    QTest::newRow("today's log file is a folder") << ""
                                                  << "/ZEBDocs"
                                                  << "/ZEBDocs/dklog/" + todaysName() << 1;
}

void TstDkLog::lostLinesAreToldOnce() {
    QFETCH(QString, blocker);
    QFETCH(QString, root);
    QFETCH(QString, folder);
    QFETCH(int, lines);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    if (!blocker.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(base.path() + blocker).path()));
        QFile file(base.path() + blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (!folder.isEmpty())
        QVERIFY(QDir().mkpath(base.path() + folder));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEB_LOG_ROOT"), base.path() + root);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child-writer"), QStringLiteral("lost"), QStringLiteral("40")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(err.count(QLatin1Char('\n')), lines);
    if (lines > 0)
        QVERIFY2(err.startsWith(QStringLiteral("zebdocs: log lines are not kept: ") + base.path() + folder),
                 qPrintable(err));
}

void TstDkLog::firstLineCreatesTodaysPrivateFile() {
    writeLog(QStringLiteral("first 文档"));
    writeLog(QStringLiteral("second"));
    const QString path = getLogFolder() + todaysName();
    QCOMPARE(getLogFilePath(), path);
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral(" first 文档")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" second")));
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(modeOf(getLogFolder()), mode_t(0700));
    QCOMPARE(modeOf(rootFolder()), mode_t(0700));
}

void TstDkLog::newDayKeepsSevenNewestFiles() {
    const QString folder = getLogFolder();
    const QDateTime now = QDateTime::currentDateTime();
    // Ten older files of any names, one day apart; "old-0" is the newest of them.
    for (int i = 0; i < 10; ++i) {
        QFile f(
            folder +
            QStringLiteral("old-%1.%2").arg(i).arg(i % 2 ? QStringLiteral("log") : QStringLiteral("txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(now.addDays(-1 - i), QFileDevice::FileModificationTime));
    }
    writeLog(QStringLiteral("new day"));
    QStringList kept = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(kept.size(), 7);
    QVERIFY(kept.contains(todaysName()));
    for (int i = 0; i < 6; ++i)
        QVERIFY2(kept.contains(QStringLiteral("old-%1.%2").arg(i).arg(i % 2 ? "log" : "txt")),
                 qPrintable(kept.join(',')));

    // Later lines of the same day only append.
    writeLog(QStringLiteral("same day"));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 7);
}

void TstDkLog::threadsNeverInterleave() {
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    const QString padding(200, QLatin1Char('x'));
    QList<QThread*> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.append(QThread::create([t, padding] {
            for (int i = 0; i < kLines; ++i)
                writeLog(QStringLiteral("thread%1-%2 ").arg(t).arg(i) + padding);
        }));
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    const QStringList lines = readLines(getLogFilePath());
    QCOMPARE(lines.size(), kThreads * kLines);
    QCOMPARE(countWholeLines(lines, QStringLiteral("thread")), kThreads * kLines);
}

void TstDkLog::processesNeverInterleave() {
    constexpr int kLines = 1500;
    QList<QProcess*> children;
    for (int c = 0; c < 2; ++c) {
        auto* child = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEB_LOG_ROOT"), rootFolder());
        child->setProcessEnvironment(env);
        child->start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child-writer"), QStringLiteral("proc%1").arg(c), QString::number(kLines)});
        children.append(child);
    }
    for (QProcess* child : children) {
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);
    }
    const QStringList lines = readLines(getLogFilePath());
    QCOMPARE(lines.size(), 2 * kLines);
    QCOMPARE(countWholeLines(lines, QStringLiteral("proc")), 2 * kLines);
}

void TstDkLog::unknownRootFolderNeverThrows() {
    setRootFolder(QString());
    writeLog(QStringLiteral("goes to the debug output only"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, getLogFolder());
    setRootFolder(m_root.path() + QStringLiteral("/ZEBDocs"));
    QVERIFY(!QFileInfo::exists(getLogFilePath()));
}

static int runChildWriter(const QString& tag, int lines) {
    setRootFolder(qEnvironmentVariable("ZEB_LOG_ROOT"));
    const QString padding(200, QLatin1Char('x'));
    for (int i = 0; i < lines; ++i)
        writeLog(tag + QStringLiteral("-%1 ").arg(i) + padding);
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--child-writer")
        return runChildWriter(QString::fromLatin1(argv[2]), QByteArray(argv[3]).toInt());
    TstDkLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dklog.moc"
