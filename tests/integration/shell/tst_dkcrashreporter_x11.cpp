// The crash reporter as a user meets it, on a real display with a window manager: a
// child process fails on purpose, the real reporter (zebdocs --crash-reporter) shows its
// dialog, and the test presses the dialog's buttons with xdotool. What the reporter hands
// to the desktop arrives at a recording handler that this test installs as the default
// application for folders and web pages in its own XDG data folder.
#include "zebxwindows.h"

#include <QtTest>
#include <csignal>

namespace {

QString testHome() {
    return QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME"));
}

QString dumpFolder() {
    return QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + QStringLiteral("/ZEBDocs/deskloft");
}

QString openedPath() {
    return testHome() + QStringLiteral("/opened");
}

QStringList opened() {
    QFile file(openedPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int breakdownEvents() {
    QFile file(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) +
               QStringLiteral("/ZEBDocs/tally/events.jsonl"));
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("\"name\":\"client_breakdown\"")) : 0;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestDkCrashReporterX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rejectingTheCrashDialogOpensNothing();
    void acceptingTheCrashDialogOpensTheDumpFolder();
    void acceptingTheStartupDialogOpensTheHomePage();

private:
    // Runs the crashing child with the real reporter; returns the dialog's window.
    QString crashAndFindDialog(const QString& filter);
    qint64 m_dialogPid = 0;
};

void TestDkCrashReporterX11::initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(), "xdg-open is missing");
    QTRY_VERIFY_WITH_TIMEOUT(ZebX::windowManagerRunning(), 30000);

    const QString recorder = testHome() + QStringLiteral("/record-open");
    QVERIFY(writeFile(recorder, "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(openedPath()) + "'\n"));
    QVERIFY(QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QVERIFY(
        writeFile(data + QStringLiteral("/applications/zeb-recorder.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + QFile::encodeName(recorder) +
                      " %u\nMimeType=inode/directory;x-scheme-handler/http;x-scheme-handler/https;\n"));
    const QByteArray defaults = "[Default Applications]\ninode/directory=zeb-recorder.desktop\n"
                                "x-scheme-handler/http=zeb-recorder.desktop\n"
                                "x-scheme-handler/https=zeb-recorder.desktop\n";
    QVERIFY(writeFile(config + QStringLiteral("/mimeapps.list"), defaults));
    QVERIFY(writeFile(data + QStringLiteral("/applications/mimeapps.list"), defaults));
}

void TestDkCrashReporterX11::init() {
    QDir(dumpFolder()).removeRecursively();
    QFile::remove(openedPath());
    m_dialogPid = 0;
}

void TestDkCrashReporterX11::cleanup() {
    if (QTest::currentTestFailed()) {
        ZebX::screenshot(QDir::tempPath() + QStringLiteral("/tst_dkcrashreporter_x11-") +
                         QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".png"));
    }
    if (m_dialogPid > 0 && !ZebX::processGone(m_dialogPid))
        ::kill(pid_t(m_dialogPid), SIGKILL);
}

QString TestDkCrashReporterX11::crashAndFindDialog(const QString& filter) {
    QProcess child;
    child.start(QStringLiteral(ZEB_CRASH_CHILD), {filter, QStringLiteral("segv"), QStringLiteral(ZEB_HOST)});
    // The crashed process waits for the reporter's first part only, not for the user.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::CrashExit ||
        child.exitCode() != SIGSEGV)
        return QString();
    const QString id = ZebX::waitForWindow(QStringLiteral("zebdocs"));
    if (!id.isEmpty())
        m_dialogPid = ZebX::windowPid(id);
    return id;
}

void TestDkCrashReporterX11::rejectingTheCrashDialogOpensNothing() {
    const int before = breakdownEvents();
    const QString dialog = crashAndFindDialog(QStringLiteral("crash"));
    QVERIFY(!dialog.isEmpty());
    QCOMPARE(ZebX::title(dialog), QStringLiteral("不好意思！奔溃了！"));
    QCOMPARE(breakdownEvents(), before + 1);
    QVERIFY(QFileInfo(dumpFolder() + QStringLiteral("/deskloft.dmp")).isFile());

    QVERIFY(ZebX::clickAt(ZebX::rejectButton(ZebX::geometry(dialog))));
    QTRY_VERIFY_WITH_TIMEOUT(ZebX::processGone(m_dialogPid), 30000);
    QVERIFY(ZebX::windowsOfClass(QStringLiteral("zebdocs")).isEmpty());
    QCOMPARE(opened(), QStringList());
}

void TestDkCrashReporterX11::acceptingTheCrashDialogOpensTheDumpFolder() {
    const QString dialog = crashAndFindDialog(QStringLiteral("crash"));
    QVERIFY(!dialog.isEmpty());
    QVERIFY(ZebX::clickAt(ZebX::acceptButton(ZebX::geometry(dialog))));
    QTRY_VERIFY_WITH_TIMEOUT(!opened().isEmpty(), 60000);
    QCOMPARE(opened(), QStringList{dumpFolder()}); // the folder, not the file (xdg-open passes a path)
    QTRY_VERIFY_WITH_TIMEOUT(ZebX::processGone(m_dialogPid), 30000);
}

void TestDkCrashReporterX11::acceptingTheStartupDialogOpensTheHomePage() {
    const QString dialog = crashAndFindDialog(QStringLiteral("startup"));
    QVERIFY(!dialog.isEmpty());
    QCOMPARE(ZebX::title(dialog), QStringLiteral("Corvane文档"));
    QVERIFY(!QFileInfo::exists(dumpFolder() + QStringLiteral("/deskloft.dmp")));
    QVERIFY(ZebX::clickAt(ZebX::acceptButton(ZebX::geometry(dialog))));
    QTRY_VERIFY_WITH_TIMEOUT(!opened().isEmpty(), 60000);
    QCOMPARE(opened(), QStringList{QStringLiteral("https://www.zebdocs.com/")});
}

QTEST_GUILESS_MAIN(TestDkCrashReporterX11)
#include "tst_dkcrashreporter_x11.moc"
