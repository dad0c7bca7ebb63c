#include "dknamedlock.h"
#include "idkappserver.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Runs the real zebdocs executable and the real application library. The test holds
// "DkMainProcess", so every client it starts is a second start: it runs the start-up up
// to the lock and ends with 0 without a window of its own (the windows are tested
// end to end in tests/e2e).
class TstHost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void runsAndRecordsCefDir();

    void missingApplicationLibraryIsReported();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void manPageListsTheOptionsOfHelp();
    void uninitWithoutInitWarns();

private:
    static QString hostPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/zebdocs"); }
    DkNamedLock m_mainProcess{QStringLiteral("DkMainProcess")};
};

void TstHost::initTestCase() {
    QVERIFY(m_mainProcess.tryLock());
}

static QString todaysLog(const QString& dataHome) {
    const QDate d = QDate::currentDate();
    return dataHome + QStringLiteral("/ZEBDocs/dklog/%1-%2-%3.log")
                          .arg(d.year() % 100, 2, 10, QLatin1Char('0'))
                          .arg(d.month())
                          .arg(d.day());
}

void TstHost::runsAndRecordsCefDir() {
    QTemporaryDir home;
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    host.setProcessEnvironment(env);
    // Through the bin/ link, as a user starts it.
    host.start(QStringLiteral(ZEB_BIN_LINK), {QStringLiteral("/cefPath=\"/opt/cef dir\"")});
    QVERIFY(host.waitForFinished(120000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    QVERIFY(host.readAllStandardOutput().contains("=============nDpi:"));
    const QByteArray debug = host.readAllStandardError();
    QVERIFY2(debug.contains("main application already run"), debug.constData());
    QVERIFY(!debug.contains("main inited"));

    QFile log(todaysLog(home.path()));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    QVERIFY(log.readAll().contains(" parse cef dir:/opt/cef dir\n"));
    QFile pref(home.path() + QStringLiteral("/ZEBDocs/pref/preference.json"));
    QVERIFY(pref.open(QIODevice::ReadOnly));
    QVERIFY(pref.readAll().contains("\"cefDir\": \"/opt/cef dir\""));
}

void TstHost::missingApplicationLibraryIsReported() {
    QTemporaryDir alone;
    const QString copy = alone.path() + QStringLiteral("/zebdocs");
    QVERIFY(QFile::copy(hostPath(), copy));
    QProcess host;
    host.start(copy, {});
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitCode(), 1);
    QVERIFY(host.readAllStandardError().contains("cannot load the application library libapp.so"));
}

// Without a display and without the libraries: the host answers these itself.
void TstHost::answersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: zebdocs [OPTION...] [LINK]\n" << QString();
    QTest::newRow("version") << QStringList{"--version"} << 0 << "zebdocs " ZEB_VERSION "\n" << QString();
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QString()
                                    << "zebdocs: unknown option '--frobnicate'\nUsage: zebdocs";
}

void TstHost::answersWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir alone;
    const QString copy = alone.path() + QStringLiteral("/zebdocs");
    QVERIFY(QFile::copy(hostPath(), copy));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    host.setProcessEnvironment(env);
    host.start(copy, arguments);
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(host.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
}

// The options a text names: "-x", "--long-name" and "/cefPath=", Qt's passed-on ones aside.
static QSet<QString> optionNames(const QString& text) {
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*|/cefPath=)"));
    QSet<QString> names;
    for (auto it = option.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

void TstHost::manPageListsTheOptionsOfHelp() {
    QProcess host;
    host.start(hostPath(), {QStringLiteral("--help")});
    QVERIFY(host.waitForFinished(30000));
    const QString help = QString::fromUtf8(host.readAllStandardOutput());
    const QString helpOptions =
        help.section(QStringLiteral("Options:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    QFile page(QStringLiteral(ZEB_MAN_PAGE));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QString man = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const QString manOptions =
        man.section(QStringLiteral(".SH OPTIONS\n"), 1).section(QStringLiteral(".SH "), 0, 0);
    const QSet<QString> fromHelp = optionNames(helpOptions);
    QVERIFY2(fromHelp.contains(QStringLiteral("--collect-diagnostics")), qPrintable(helpOptions));
    QCOMPARE(optionNames(manOptions), fromHelp);
    // The same version and the same synopsis.
    QVERIFY(man.contains(QStringLiteral("\"zebdocs " ZEB_VERSION "\"")));
    QVERIFY(help.startsWith(QStringLiteral("Usage: zebdocs [OPTION...] [LINK]")));
    QVERIFY(man.contains(QStringLiteral(".B zebdocs\n[\\fIOPTION\\fR...] [\\fILINK\\fR]")));
}

void TstHost::uninitWithoutInitWarns() {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--uninit-child")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    // uninit before init warns; the uninit that follows init does not.
    const QByteArray out = child.readAllStandardOutput();
    QCOMPARE(out.count("you have to call init()!\n"), 1);
    QVERIFY(out.indexOf("you have to call init()!") < out.indexOf("after init"));
}

static int runUninitChild(int argc, char** argv) {
    // No application object exists yet: the library creates its own in init().
    QLibrary app(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/app"));
    auto factory = reinterpret_cast<DkApp::IDkAppServer* (*)()>(app.resolve("GetDkAppServer"));
    if (!factory || factory() != factory())
        return 2;
    DkApp::IDkAppServer* server = factory();
    server->uninit();
    std::fflush(stdout);
    const int result = server->init(argc, argv);
    std::fputs("after init\n", stdout);
    server->uninit();
    return result;
}

int main(int argc, char** argv) {
    if (argc == 2 && QByteArray(argv[1]) == "--uninit-child") {
        char* args[] = {argv[0], nullptr};
        return runUninitChild(1, args);
    }
    QCoreApplication app(argc, argv);
    TstHost test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_host.moc"
