#include "dkcefloader.h"
#include "icef.h"

#include <QLibrary>
#include <QTest>

class TstDkCefLoader : public QObject
{
    Q_OBJECT

private slots:
    void missingLibraryStartsNothing();
    void browserProcessStartsOnceAndStopsOnce();
    void subProcessResultIsPassedOn();

private:
    static QString fakePath(const char* name) { return QStringLiteral(FAKE_DKCEF_DIR "/") + QLatin1String(name); }
};

void TstDkCefLoader::missingLibraryStartsNothing()
{
    DkCefLoader loader(QStringLiteral("/nonexistent/DkCef"));
    QVERIFY(!loader.cef());
    QCOMPARE(loader.init(), 0);
    loader.uninit();
}

void TstDkCefLoader::browserProcessStartsOnceAndStopsOnce()
{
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

void TstDkCefLoader::subProcessResultIsPassedOn()
{
    qputenv("FAKE_DKCEF_INIT_RESULT", "3");
    DkCefLoader loader(fakePath("subprocess/DkCef"));
    QCOMPARE(loader.init(), 3);
    loader.uninit();
}

QTEST_GUILESS_MAIN(TstDkCefLoader)
#include "tst_dkcefloader.moc"
