#include "dkcefloader.h"
#include "dkcrashhandler.h"
#include "icef.h"

#include <QLibrary>
#include <QTest>

class TstDkCefLoader : public QObject {
    Q_OBJECT

private slots:
    void missingLibraryStartsNothing();
    void browserProcessStartsOnceAndStopsOnce();
    void subProcessResultIsPassedOn();
    void startErrorIsPassedOn();
    void crashHandlerGetsTheLibrarysLogWriter();

private:
    static QString fakePath(const char* name) {
        return QStringLiteral(FAKE_DKCEF_DIR "/") + QLatin1String(name);
    }
};

void TstDkCefLoader::missingLibraryStartsNothing() {
    DkCefLoader loader(QStringLiteral("/nonexistent/DkCef"));
    QVERIFY(!loader.cef());
    QCOMPARE(loader.init(), 0);
    loader.uninit();
}

void TstDkCefLoader::browserProcessStartsOnceAndStopsOnce() {
    qunsetenv("FAKE_DKCEF_INIT_RESULT");
    DkCefLoader loader(fakePath("browser/DkCef"));
    QVERIFY(loader.cef());
    QLibrary fake(fakePath("browser/DkCef"));
    auto inits = reinterpret_cast<int (*)()>(fake.resolve("fakeInits"));
    auto shutdowns = reinterpret_cast<int (*)()>(fake.resolve("fakeShutdowns"));
    QVERIFY(inits && shutdowns);

    loader.uninit(); // before init: nothing to stop
    QCOMPARE(shutdowns(), 0);
    QCOMPARE(loader.init(), -1);
    QCOMPARE(loader.init(), 0); // later calls from web views do nothing
    QCOMPARE(inits(), 1);
    loader.uninit();
    loader.uninit();
    QCOMPARE(shutdowns(), 1);
}

void TstDkCefLoader::subProcessResultIsPassedOn() {
    qputenv("FAKE_DKCEF_INIT_RESULT", "3");
    DkCefLoader loader(fakePath("subprocess/DkCef"));
    QCOMPARE(loader.init(), 3);
    loader.uninit();
}

void TstDkCefLoader::startErrorIsPassedOn() {
    qunsetenv("FAKE_DKCEF_INIT_RESULT");
    qputenv("FAKE_DKCEF_START_ERROR", "no engine");
    DkCefLoader loader(fakePath("browser/DkCef"));
    QCOMPARE(loader.startError(), QString()); // not asked to start yet
    QCOMPARE(loader.init(), -1);
    QCOMPARE(loader.startError(), QStringLiteral("no engine"));
    loader.uninit();
    QCOMPARE(loader.startError(), QString());
    qunsetenv("FAKE_DKCEF_START_ERROR");

    DkCefLoader missing(QStringLiteral("/nonexistent/DkCef"));
    missing.init();
    QCOMPARE(missing.startError(), QString());
}

void TstDkCefLoader::crashHandlerGetsTheLibrarysLogWriter() {
    DkCrashHandler::setLogWriterAfterCrash(nullptr);
    DkCefLoader loader(fakePath("browser/DkCef"));
    QLibrary fake(fakePath("browser/DkCef"));
    auto writes = reinterpret_cast<int (*)()>(fake.resolve("fakeLogWrites"));
    QVERIFY(writes);
    const int before = writes();
    DkCrashHandler::logWriterAfterCrash()();
    QCOMPARE(writes(), before + 1);
}

QTEST_GUILESS_MAIN(TstDkCefLoader)
#include "tst_dkcefloader.moc"
