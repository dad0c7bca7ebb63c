// The desktop's side of "open folder": the file manager asked on a session bus of the
// test's own, and the desktop's default handler for folders (recorded through Qt's URL
// handler) as the fallback when no file manager answers or it answers with an error.
#include "dkdesktopactions.h"
#include "zebtestsessionbus.h"
#include "zebtesturlrecorder.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file manager on the bus; it fails every call while failing is set.
class FakeFileManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;
    bool failing = false;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) {
        shown << uris;
        if (failing)
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                           QStringLiteral("cannot show"));
    }
};

} // namespace

class TestDkDesktopActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noFileManagerOpensTheFolder();
    void fileManagerShowsTheItem();
    void failingFileManagerOpensTheFolder();

private:
    // Every message sent before this returns has been answered and its answer handled.
    void roundTrip();
    bool registerFileManager();

    QTemporaryDir m_dir;
    QString m_file;
    ZebTestUrlRecorder m_recorder;
    FakeFileManager m_fileManager;
    DkCef::DkDesktopActions m_actions = DkCef::DkDesktopActions::system();
};

void TestDkDesktopActions::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("report, final.docx"));
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_recorder, "open");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestDkDesktopActions::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestDkDesktopActions::roundTrip() {
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusConnection::sessionBus().call(ping);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

bool TestDkDesktopActions::registerFileManager() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.registerService(QStringLiteral("org.freedesktop.FileManager1")) &&
           bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                              QDBusConnection::ExportScriptableSlots);
}

void TestDkDesktopActions::noFileManagerOpensTheFolder() {
    m_actions.showFileInFolder(m_file);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder.urls(), QList<QUrl>{QUrl::fromLocalFile(m_dir.path())}, 20000);
    m_recorder.clear();
}

void TestDkDesktopActions::fileManagerShowsTheItem() {
    QVERIFY(registerFileManager());
    m_actions.showFileInFolder(m_file);
    QTRY_COMPARE_WITH_TIMEOUT(m_fileManager.shown.size(), 1, 20000);
    // One URI, encoded, commas and spaces included.
    QCOMPARE(m_fileManager.shown.first(),
             QStringList{QString::fromLatin1(QUrl::fromLocalFile(m_file).toEncoded())});
    roundTrip();
    QCOMPARE(m_recorder.urls(), QList<QUrl>());
}

void TestDkDesktopActions::failingFileManagerOpensTheFolder() {
    m_fileManager.failing = true;
    m_actions.showFileInFolder(m_file);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder.urls(), QList<QUrl>{QUrl::fromLocalFile(m_dir.path())}, 20000);
    QCOMPARE(m_fileManager.shown.size(), 2);
}

ZEB_SESSION_BUS_TEST_MAIN(TestDkDesktopActions)

#include "tst_dkdesktopactions.moc"
