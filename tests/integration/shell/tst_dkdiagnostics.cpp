// zebdocs --collect-diagnostics as support would ask a user to run it: canary secrets are
// planted in every place the client keeps things (log, preferences, cookie store, cache,
// crash dump, usage spool, settings file), and none of them may reach the bundle, which
// is unpacked with the system's tar.
#include <QRandomGenerator>
#include <QtTest>
#include <sys/stat.h>
#include <utime.h>

namespace {

QString home() {
    return QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME"));
}

QString dataRoot() {
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/ZEBDocs");
}

bool plant(const QString& path, const QByteArray& content, int daysOld = 0) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    if (daysOld == 0)
        return true;
    const QDateTime then = QDateTime::currentDateTime().addDays(-daysOld);
    struct utimbuf times {
        then.toSecsSinceEpoch(), then.toSecsSinceEpoch()
    };
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

QString logName(int daysOld) {
    return QDate::currentDate().addDays(-daysOld).toString(QStringLiteral("yy-M-d")) + QStringLiteral(".log");
}

struct Run {
    int code = -1;
    QString out;
    QString err;
};

QString dumpFolder(const QString& state) {
    return state + QStringLiteral("/ZEBDocs/deskloft");
}

QString stateFolder() {
    return QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
}

Run collect(const QStringList& args, const QProcessEnvironment& extra = {},
            const QString& workingFolder = {}) {
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEBDOCS_CONFIG"), home() + QStringLiteral("/zebdocs.ini"));
    env.insert(extra);
    client.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        client.setWorkingDirectory(workingFolder);
    client.start(QStringLiteral(ZEB_HOST), QStringList{QStringLiteral("--collect-diagnostics")} + args);
    Run run;
    if (!client.waitForFinished(120000))
        return run;
    run.code = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    run.out = QString::fromLocal8Bit(client.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(client.readAllStandardError());
    return run;
}

// Every member of the bundle, by its name below the bundle's folder.
QMap<QString, QByteArray> unpack(const QString& bundle) {
    const QString folder = home() + QStringLiteral("/unpacked");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QMap<QString, QByteArray> members;
    if (QProcess::execute(QStringLiteral("tar"),
                          {QStringLiteral("-xzf"), bundle, QStringLiteral("-C"), folder}) != 0)
        return members;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            members.insert(
                QDir(folder + QStringLiteral("/zebdocs-diagnostics")).relativeFilePath(file.fileName()),
                file.readAll());
    }
    return members;
}

} // namespace

class TestDkDiagnostics : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bundleHoldsNoSecret();
    void existingFileIsNotReplaced();
    void defaultFileGoesToTheHomeFolder();
    void secretInTheKeyringStaysThere();
    void missingDumpFolderListsNothing();
};

void TestDkDiagnostics::initTestCase() {
    const QString logs = dataRoot() + QStringLiteral("/dklog/");
    QVERIFY(plant(logs + logName(0),
                  "9:0:1.2 start webview init\n"
                  "9:0:1.3 cpu: 7% totalMemory: 2048M usedMemory: 1024M totalDisk: 900M usedDisk: 300M\n"
                  "9:0:1.4 verifyCallback ssid=CANARY-SSID-A from the page\n"
                  "9:0:1.5 request {\"method\":\"verifyCallback\",\"ssid\":\"CANARY-SSID-B\"}\n"
                  "9:0:1.6 header X-Zeb-Session: CANARY-SID-A\n"
                  "9:0:1.7 Cookie: zeb_sid=CANARY-SID-B; zebua=abc\n"
                  "9:0:1.8 login password=CANARY-PASSWORD-A&account=u1\n"
                  "9:0:1.9 loginCallback randCode: 'CANARY-CODE-A'\n"));
    QVERIFY(plant(logs + logName(3), "8:0:0.0 three days ago sessionId=CANARY-SID-C\n", 3));
    QVERIFY(plant(logs + logName(9), "8:0:0.0 nine days ago\n", 9));
    QVERIFY(plant(dataRoot() + QStringLiteral("/pref/preference.json"),
                  R"({"cefDir":"/opt/cef","ssid":"CANARY-SSID-C","password":"CANARY-PASSWORD-B",)"
                  R"("account":{"sessionId":"CANARY-SID-D","list":[{"token":"CANARY-TOKEN-A"}]},)"
                  R"("note":"Cookie: zeb_sid=CANARY-SID-E"})"));
    QVERIFY(plant(dataRoot() + QStringLiteral("/cefCache/Cookies"), "zeb_sid CANARY-SID-F"));
    QVERIFY(
        plant(dataRoot() + QStringLiteral("/cefCache/Local Storage/leveldb/000003.log"), "CANARY-SSID-D"));
    QVERIFY(plant(dataRoot() + QStringLiteral("/tally/events.jsonl"), "{\"account\":\"CANARY-SID-G\"}\n"));
    QVERIFY(plant(dataRoot() + QStringLiteral("/transfers/queue.json"), "{\"session\":\"CANARY-SID-H\"}"));
    QVERIFY(plant(home() + QStringLiteral("/zebdocs.ini"),
                  "[service]\ndrive=http://127.0.0.1:18080\n[keys]\nstatisticsAppKey=CANARY-KEY-A\n"));
    const QString dumps = dumpFolder(stateFolder());
    QVERIFY(plant(dumps + QStringLiteral("/deskloft.dmp"), QByteArray(4096, 'x') + "CANARY-SID-I"));
    QVERIFY(plant(dumps + QStringLiteral("/deskloft-20260101-101010.dmp"), QByteArray(100, 'y'), 2));
    QVERIFY(::chmod(QFile::encodeName(dumps).constData(), 0700) == 0);
}

void TestDkDiagnostics::bundleHoldsNoSecret() {
    const QString bundle = home() + QStringLiteral("/support.tar.gz");
    const Run run = collect({bundle});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out.trimmed(), QStringLiteral("diagnostics written to ") + bundle);
    QCOMPARE(QFileInfo(bundle).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    const QMap<QString, QByteArray> members = unpack(bundle);
    QVERIFY2(!members.isEmpty(), "the bundle does not unpack");
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        QVERIFY2(!it.value().contains("CANARY"),
                 qPrintable(it.key() + QStringLiteral(": ") + QString::fromUtf8(it.value())));

    // What support needs is there.
    QStringList expected{"README.txt",         "client.txt",  "crash-dumps.txt",  "logs/" + logName(0),
                         "logs/" + logName(3), "monitor.txt", "preferences.json", "system.txt"};
    expected.sort();
    QCOMPARE(members.keys(), expected); // the nine-day-old log is not among them
    const QByteArray today = members.value("logs/" + logName(0));
    QVERIFY(today.contains("9:0:1.2 start webview init\n"));
    QVERIFY(today.contains("verifyCallback ssid=<removed> from the page"));
    QVERIFY(today.contains("account=u1"));
    QVERIFY(members.value("monitor.txt").contains("cpu: 7% totalMemory: 2048M"));
    QVERIFY(members.value("preferences.json").contains("\"cefDir\": \"/opt/cef\""));
    QVERIFY(members.value("client.txt").contains("drive: http://127.0.0.1:18080"));
    QVERIFY(members.value("client.txt").contains("version: 1.5"));
    QVERIFY(members.value("system.txt").contains("os: "));
    const QString dumps = QString::fromUtf8(members.value("crash-dumps.txt"));
    QVERIFY2(QRegularExpression(QStringLiteral("^folder: ") +
                                QRegularExpression::escape(dumpFolder(stateFolder())) +
                                QStringLiteral("\n"
                                               "deskloft\\.dmp\\t[-0-9T:]+\\t4108 bytes\n"
                                               "deskloft-20260101-101010\\.dmp\\t[-0-9T:]+\\t100 bytes\n$"))
                 .match(dumps)
                 .hasMatch(),
             qPrintable(dumps));
}

// A home without a dump folder (and no XDG_STATE_HOME: the one below the home counts), started
// from a folder full of files, and no runtime folder: the bundle names the folder it looked for
// and lists nothing.
void TestDkDiagnostics::missingDumpFolderListsNothing() {
    const QString otherHome = home() + QStringLiteral("/other-home");
    const QString workingFolder = home() + QStringLiteral("/somewhere");
    QVERIFY(plant(workingFolder + QStringLiteral("/deskloft.dmp"), "not a dump of this home"));
    QVERIFY(plant(workingFolder + QStringLiteral("/notes.txt"), "mine"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), otherHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    env.insert(QStringLiteral("XDG_STATE_HOME"), QString());
    const QString bundle = home() + QStringLiteral("/no-dumps.tar.gz");
    const Run run = collect({bundle}, env, workingFolder);
    QCOMPARE(run.code, 0);
    const QByteArray dumps = unpack(bundle).value("crash-dumps.txt");
    QCOMPARE(QString::fromUtf8(dumps), QStringLiteral("folder: ") +
                                           dumpFolder(otherHome + QStringLiteral("/.local/state")) +
                                           QStringLiteral("\n(the folder does not exist: no crash dumps)\n"));
    QVERIFY(!QFileInfo::exists(dumpFolder(otherHome + QStringLiteral("/.local/state"))));
}

void TestDkDiagnostics::existingFileIsNotReplaced() {
    const QString bundle = home() + QStringLiteral("/kept.tar.gz");
    QVERIFY(plant(bundle, "mine"));
    const Run run = collect({bundle});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("exists")), qPrintable(run.err));
    QFile file(bundle);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("mine"));
}

void TestDkDiagnostics::defaultFileGoesToTheHomeFolder() {
    const Run run = collect({});
    QCOMPARE(run.code, 0);
    const QRegularExpressionMatch match =
        QRegularExpression(
            QStringLiteral("^diagnostics written to (.*/zebdocs-diagnostics-\\d{8}-\\d{6}\\.tar\\.gz)\\n$"))
            .match(run.out);
    QVERIFY2(match.hasMatch(), qPrintable(run.out));
    QCOMPARE(QFileInfo(match.captured(1)).absolutePath(), QDir(home()).absolutePath());
    QVERIFY(!unpack(match.captured(1)).isEmpty());
}

// The session secret lives in the keyring (service "ZEBDocs", key "session"): a keyring of
// the test's own on a private bus holds a canary there while the bundle is collected.
void TestDkDiagnostics::secretInTheKeyringStaysThere() {
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runSession.isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        QSKIP("dbus-run-session, gnome-keyring-daemon or secret-tool missing (scripts/setup installs them)");
    const QString bundle = home() + QStringLiteral("/with-keyring.tar.gz");
    const QString script = QStringLiteral(
        "printf %s \"$ZEB_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
        "|| exit 3;"
        " printf %s CANARY-SID-KEYRING | secret-tool store --label=ZEBDocs service ZEBDocs username session "
        "|| exit 4;"
        " [ \"$(secret-tool lookup service ZEBDocs username session)\" = CANARY-SID-KEYRING ] || exit 5;"
        " exec \"$0\" --collect-diagnostics \"$1\"");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEB_KEYRING_PASSWORD"),
               QString::number(QRandomGenerator::global()->generate64(), 36));
    env.insert(QStringLiteral("ZEBDOCS_CONFIG"), home() + QStringLiteral("/zebdocs.ini"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(runSession, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                             QStringLiteral(ZEB_HOST), bundle});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1: %2")
                            .arg(child.exitCode())
                            .arg(QString::fromLocal8Bit(child.readAllStandardError()))));
    const QMap<QString, QByteArray> members = unpack(bundle);
    QVERIFY(!members.isEmpty());
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        QVERIFY2(!it.value().contains("CANARY"), qPrintable(it.key()));
}

QTEST_GUILESS_MAIN(TestDkDiagnostics)
#include "tst_dkdiagnostics.moc"
