// The client whose browser engine cannot start: a copy of the installed folder whose
// runtime library is unusable. The client must say so in a message box (pressed here
// with xdotool) and end with a failure, not run on without pages.
#include "zebxwindows.h"

#include <QtTest>
#include <csignal>

namespace {

QString testHome() {
    return QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME"));
}

QByteArray todaysLog() {
    QFile file(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/ZEBDocs/dklog/") +
               QDate::currentDate().toString(QStringLiteral("yy-M-d")) + QStringLiteral(".log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDkEngineStartX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void unusableRuntimeEndsWithAMessage();
};

void TestDkEngineStartX11::initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing");
    QTRY_VERIFY_WITH_TIMEOUT(ZebX::windowManagerRunning(), 30000);
}

void TestDkEngineStartX11::unusableRuntimeEndsWithAMessage() {
    // The executable is copied (its folder is where it finds everything else), the
    // libraries are linked, and the runtime library is a file that is no library.
    const QString built = QFileInfo(QStringLiteral(ZEB_HOST)).absolutePath();
    const QString folder = testHome() + QStringLiteral("/install");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/3rdparty/cef")));
    QVERIFY(QFile::copy(QStringLiteral(ZEB_HOST), folder + QStringLiteral("/zebdocs")));
    for (const char* name : {"libapp.so", "libDkCef.so", "libDkCore.so", "libtallysdk.so", "core"})
        QVERIFY(QFile::link(built + QLatin1Char('/') + QLatin1String(name),
                            folder + QLatin1Char('/') + QLatin1String(name)));
    QFile broken(folder + QStringLiteral("/3rdparty/cef/libcef.so"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a library\n");
    broken.close();

    QProcess client;
    client.start(folder + QStringLiteral("/zebdocs"), {});
    QVERIFY(client.waitForStarted());
    const QString box = ZebX::waitForWindow(QStringLiteral("zebdocs"));
    if (box.isEmpty()) {
        client.kill();
        client.waitForFinished();
        QFAIL(qPrintable(QStringLiteral("no message box; the client said: ") +
                         QString::fromLocal8Bit(client.readAllStandardError().right(2000))));
    }
    QCOMPARE(ZebX::title(box), QStringLiteral("Corvane文档"));
    QVERIFY(client.state() == QProcess::Running); // waiting for the user

    QVERIFY(ZebX::clickAt(ZebX::rejectButton(ZebX::geometry(box)))); // the only button
    QVERIFY(client.waitForFinished(60000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 3);
    const QString err = QString::fromLocal8Bit(client.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("the browser engine did not start")), qPrintable(err.right(2000)));

    // The log has the details: which library was tried and why it did not load.
    const QByteArray log = todaysLog();
    QVERIFY2(log.contains("CefInitialize failed: ") && log.contains(QFile::encodeName(broken.fileName())),
             log.right(2000).constData());
    QVERIFY(log.contains("the browser engine did not start"));
    QVERIFY(!log.contains("main inited")); // start-up went no further
}

QTEST_GUILESS_MAIN(TestDkEngineStartX11)
#include "tst_dkenginestart_x11.moc"
