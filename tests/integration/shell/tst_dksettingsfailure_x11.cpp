// The client started with a settings file it cannot use: a message box (pressed here with
// xdotool), a log line naming the file, exit with a configuration error, and nothing of the
// user's stored state written (no preferences, no browser profile, no session).
#include "zebxwindows.h"

#include <QtTest>

namespace {

QString testHome() {
    return QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME"));
}

QString logFolder() {
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/ZEBDocs/dklog/");
}

QByteArray todaysLog() {
    QFile file(logFolder() + QDate::currentDate().toString(QStringLiteral("yy-M-d")) +
               QStringLiteral(".log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The client's own files below the home folder (its data, preferences, browser profile and
// registry stand-in), other than the log.
QStringList storedFiles() {
    QStringList files;
    QDirIterator it(testHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if ((path.contains(QStringLiteral("/ZEBDocs")) || path.contains(QStringLiteral("/Corvane"))) &&
            !path.startsWith(logFolder()))
            files << path;
    }
    return files;
}

} // namespace

class TestDkSettingsFailureX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void unusableSettingsEndWithAMessage_data();
    void unusableSettingsEndWithAMessage();
};

void TestDkSettingsFailureX11::initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing");
    QTRY_VERIFY_WITH_TIMEOUT(ZebX::windowManagerRunning(), 30000);
}

void TestDkSettingsFailureX11::unusableSettingsEndWithAMessage_data() {
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("problem");
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                             << QStringLiteral("文件不是文本");
    QTest::newRow("no service section")
        << QByteArray("[keys]\nwechatAppId=wx0001\n") << QStringLiteral("缺少 [service] 部分");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("文件不存在");
}

void TestDkSettingsFailureX11::unusableSettingsEndWithAMessage() {
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    const QString configFolder = testHome() + QStringLiteral("/settings/");
    QVERIFY(QDir().mkpath(configFolder));
    const QString config = configFolder + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') +
                           QStringLiteral(".ini");
    if (!content.isNull()) {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QStringList before = storedFiles();

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEBDOCS_CONFIG"), config);
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(ZEB_HOST), {});
    QVERIFY(client.waitForStarted());
    const QString box = ZebX::waitForWindow(QStringLiteral("zebdocs"));
    if (box.isEmpty()) {
        client.kill();
        client.waitForFinished();
        QFAIL(qPrintable(QStringLiteral("no message box; the client said: ") +
                         QString::fromLocal8Bit(client.readAllStandardError().right(2000))));
    }
    QCOMPARE(ZebX::title(box), QStringLiteral("Corvane文档"));
    ZebX::screenshot(QDir::tempPath() + QStringLiteral("/tst_dksettingsfailure-") +
                     QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + QStringLiteral(".png"));
    QVERIFY(client.state() == QProcess::Running); // waiting for the user

    QVERIFY(ZebX::clickAt(ZebX::rejectButton(ZebX::geometry(box)))); // the only button
    QVERIFY(client.waitForFinished(60000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 78);
    const QString err = QString::fromLocal8Bit(client.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("the settings file %1 cannot be used: %2").arg(config, problem)),
             qPrintable(err.right(2000)));

    const QString log = QString::fromUtf8(todaysLog());
    QVERIFY2(log.contains(QStringLiteral("the settings file %1 cannot be used: %2").arg(config, problem)),
             qPrintable(log.right(2000)));
    QVERIFY(!log.contains(QStringLiteral("main inited"))); // start-up went no further
    const QStringList after = storedFiles();
    QVERIFY2(after == before, qPrintable(after.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestDkSettingsFailureX11)
#include "tst_dksettingsfailure_x11.moc"
