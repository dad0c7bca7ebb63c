// The wrapper finds the runtime by the load hook, then the set path, then the plain name.

#include "cef_app.h"
#include "cef_process_message.h"
#include "cef_runtime_loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtTest>

class TestCefRuntimeLoader : public QObject {
    Q_OBJECT

private slots:
    void hookFailsThenPathLoads();
    void executeProcess_data();
    void executeProcess();
    void valuesComeFromTheRuntime();
};

void TestCefRuntimeLoader::hookFailsThenPathLoads() {
    const QString runtime =
        QCoreApplication::applicationDirPath() + QStringLiteral("/3rdparty/cef/libcef.so");
    QVERIFY(QFileInfo::exists(runtime));
    QStringList asked;
    cefwrapper::setLoadHook([&asked](const std::string& name) {
        asked.append(QString::fromStdString(name));
        return std::string("/nonexistent/dir/libcef.so");
    });
    cefwrapper::setRuntimePath(runtime.toStdString());
    QVERIFY(!cefwrapper::isRuntimeLoaded()); // nothing happens before the first call
    QVERIFY(cefwrapper::loadRuntime());
    QCOMPARE(asked, QStringList{"libcef.so"});
    QCOMPARE(QString::fromStdString(cefwrapper::loadedRuntimePath()), runtime);
    QVERIFY(cefwrapper::loadError().empty());
}

void TestCefRuntimeLoader::executeProcess_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("result");

    QTest::newRow("browser process") << QStringList{"zebdocs"} << -1;
    QTest::newRow("browser process with switches") << QStringList{"zebdocs", "--typed=x", "file.docx"} << -1;
    // A "--type=" command line runs the engine's helper entry point: see tst_cefsubprocess.
}

void TestCefRuntimeLoader::executeProcess() {
    QFETCH(QStringList, arguments);
    QFETCH(int, result);
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    const CefMainArgs args(static_cast<int>(argv.size()), argv.data());
    QCOMPARE(CefExecuteProcess(args, nullptr, nullptr), result);
}

void TestCefRuntimeLoader::valuesComeFromTheRuntime() {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("name");
    QVERIFY(message);
    QCOMPARE(message->GetName().ToString(), std::string("name"));
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    QVERIFY(args->SetString(2, "third"));
    QCOMPARE(int(args->GetSize()), 3);
    QCOMPARE(args->GetType(0), VTYPE_NULL);
    QCOMPARE(args->GetType(2), VTYPE_STRING);
    QCOMPARE(args->GetType(7), VTYPE_INVALID);
    QCOMPARE(args->GetString(2).ToString(), std::string("third"));
    QCOMPARE(args->GetInt(2), 0);
}

QTEST_GUILESS_MAIN(TestCefRuntimeLoader)
#include "tst_cefruntimeloader.moc"
