#include "dkfolders.h"
#include "dkpreferences.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <signal.h>

using namespace DkAllCommon;

// Every case runs its reads and writes in fresh child processes (this executable with
// "--child"), because each process keeps the preferences it loaded in memory.
class TstDkPreferences : public QObject {
    Q_OBJECT

private slots:
    void init();
    void firstReadCreatesEmptyFile();
    void roundTripInNewProcess_data();
    void roundTripInNewProcess();
    void successiveSetsKeepBothKeys();
    void unusableContentReadsAsDefault_data();
    void unusableContentReadsAsDefault();
    void notJsonIsRewrittenBySet();
    void killedWriterNeverLosesSavedKeys();
    void unsavedValuesStayInMemory_data();
    void unsavedValuesStayInMemory();

private:
    QString prefFile() const { return m_root->path() + QStringLiteral("/ZEBDocs/pref/preference.json"); }
    QProcess* startChild(const QStringList& args);
    QByteArray runChild(const QStringList& args);
    void writePrefFile(const QByteArray& content);
    QJsonObject readPrefFile();

    std::unique_ptr<QTemporaryDir> m_root;
};

void TstDkPreferences::init() {
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
}

QProcess* TstDkPreferences::startChild(const QStringList& args) {
    auto* child = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEB_PREF_ROOT"), m_root->path() + QStringLiteral("/ZEBDocs"));
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    return child;
}

QByteArray TstDkPreferences::runChild(const QStringList& args) {
    QProcess* child = startChild(args);
    if (!child->waitForFinished(30000) || child->exitCode() != 0)
        return QByteArray("<child failed>");
    return child->readAllStandardOutput();
}

void TstDkPreferences::writePrefFile(const QByteArray& content) {
    QDir().mkpath(QFileInfo(prefFile()).path());
    QFile file(prefFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QJsonObject TstDkPreferences::readPrefFile() {
    QFile file(prefFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject{{"<invalid>", true}};
}

void TstDkPreferences::firstReadCreatesEmptyFile() {
    QCOMPARE(runChild({"get", "cefDir", ""}), QByteArray(""));
    QVERIFY(QFileInfo::exists(prefFile()));
    QCOMPARE(readPrefFile(), QJsonObject());
}

void TstDkPreferences::roundTripInNewProcess_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("ascii path") << QStringLiteral("/opt/zebdocs/cef");
    QTest::newRow("non-ascii path") << QStringLiteral("/home/用户/文档 运行库");
    QTest::newRow("quotes and backslashes") << QStringLiteral("C:\\x \"y\"");
}

void TstDkPreferences::roundTripInNewProcess() {
    QFETCH(QString, value);
    runChild({"set", "cefDir", value});
    QCOMPARE(QString::fromUtf8(runChild({"get", "cefDir", "none"})), value);
}

void TstDkPreferences::successiveSetsKeepBothKeys() {
    runChild({"set", "a", "1", "b", "2"});
    const QJsonObject stored = readPrefFile();
    QCOMPARE(stored.value("a").toString(), QStringLiteral("1"));
    QCOMPARE(stored.value("b").toString(), QStringLiteral("2"));
}

void TstDkPreferences::unusableContentReadsAsDefault_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("number member") << QByteArray(R"({"cefDir": 5})");
    QTest::newRow("object member") << QByteArray(R"({"cefDir": {"x": "y"}})");
    QTest::newRow("null member") << QByteArray(R"({"cefDir": null})");
    QTest::newRow("not json") << QByteArray("cefDir=/opt/x");
    QTest::newRow("json array") << QByteArray(R"(["cefDir"])");
    QTest::newRow("empty file") << QByteArray();
}

void TstDkPreferences::unusableContentReadsAsDefault() {
    QFETCH(QByteArray, content);
    writePrefFile(content);
    QCOMPARE(runChild({"get", "cefDir", "fallback"}), QByteArray("fallback"));
}

void TstDkPreferences::notJsonIsRewrittenBySet() {
    writePrefFile("this is not json");
    runChild({"set", "cefDir", "/opt/cef"});
    QCOMPARE(readPrefFile(), (QJsonObject{{"cefDir", "/opt/cef"}}));
}

void TstDkPreferences::killedWriterNeverLosesSavedKeys() {
    // A writer killed at an arbitrary moment must leave a whole file holding every key it
    // had finished saving before.
    for (int round = 0; round < 5; ++round) {
        QProcess* child = startChild({"set-forever"});
        QVERIFY(child->waitForReadyRead(30000));
        const int target = 50 + round * 37;
        QTRY_VERIFY_WITH_TIMEOUT(readPrefFile().contains(QStringLiteral("k%1").arg(target)), 30000);
        ::kill(pid_t(child->processId()), SIGKILL);
        QVERIFY(child->waitForFinished(10000));

        const QJsonObject stored = readPrefFile();
        QVERIFY2(!stored.contains("<invalid>"), "file is not a whole JSON object");
        int highest = -1;
        while (stored.contains(QStringLiteral("k%1").arg(highest + 1)))
            ++highest;
        QVERIFY2(highest >= target, qPrintable(QStringLiteral("only %1 keys survived").arg(highest + 1)));
        QCOMPARE(stored.size(), highest + 1);
        QFile::remove(prefFile());
    }
}

// Values that cannot be saved stay in memory for the run. A data folder that cannot be written
// (below a plain file, so that even root cannot write it) is the client's start-up check's to
// tell; a preference file that cannot be replaced in a folder that can be written is told once.
void TstDkPreferences::unsavedValuesStayInMemory_data() {
    QTest::addColumn<QString>("root");   // below the temporary folder
    QTest::addColumn<QString>("folder"); // a folder made below the temporary folder; empty: none
    QTest::addColumn<int>("warnings");
    QTest::newRow("data folder below a plain file") << "/plain-file/ZEBDocs"
                                                    << "" << 0;
    QTest::newRow("preference file is a folder") << "/ZEBDocs"
                                                 << "/ZEBDocs/pref/preference.json" << 1;
}

void TstDkPreferences::unsavedValuesStayInMemory() {
    QFETCH(QString, root);
    QFETCH(QString, folder);
    QFETCH(int, warnings);
    QFile blocker(m_root->path() + QStringLiteral("/plain-file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    if (!folder.isEmpty())
        QVERIFY(QDir().mkpath(m_root->path() + folder));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEB_PREF_ROOT"), m_root->path() + root);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--child", "set-then-get", "20"});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), QByteArray("v0 v19"));
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(err.count(QStringLiteral("preferences are kept in memory for this run only")), warnings);
    if (warnings == 0)
        QCOMPARE(err, QString());
}

static int runChild(const QStringList& args) {
    setRootFolder(qEnvironmentVariable("ZEB_PREF_ROOT"));
    QTextStream out(stdout);
    if (args.value(0) == "get") {
        std::fputs(
            getPreference(args.value(1).toUtf8().constData(), args.value(2).toUtf8().constData()).constData(),
            stdout);
        return 0;
    }
    if (args.value(0) == "set") {
        for (int i = 1; i + 1 < args.size(); i += 2)
            setPreference(args.at(i).toUtf8().constData(), args.at(i + 1).toUtf8().constData());
        return 0;
    }
    if (args.value(0) == "set-then-get") {
        const int count = args.value(1).toInt();
        for (int i = 0; i < count; ++i)
            setPreference(QByteArray("k" + QByteArray::number(i)).constData(),
                          QByteArray("v" + QByteArray::number(i)).constData());
        std::printf(
            "%s %s", getPreference("k0", "").constData(),
            getPreference(QByteArray("k" + QByteArray::number(count - 1)).constData(), "").constData());
        return 0;
    }
    if (args.value(0) == "set-forever") {
        std::puts("writing");
        std::fflush(stdout);
        const QByteArray padding(2000, 'p');
        for (int i = 0;; ++i)
            setPreference(QByteArray("k" + QByteArray::number(i)).constData(), padding.constData());
    }
    return 2;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--child")
        return runChild(args.mid(2));
    TstDkPreferences test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dkpreferences.moc"
