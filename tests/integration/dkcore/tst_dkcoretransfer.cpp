// Downloads and uploads of DkCore against the real service, through a relay that can hold
// the service's answers (or the client's requests) back and cut connections, so that a
// test can act in the middle of a transfer.

#include "dkcoreloader.h"
#include "dktestlisteners.h"
#include "dktestreceiver.h"
#include "dktestservice.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"
#include "zebtestfiles.h"
#include "zebtestrelay.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace DkCore;

namespace {

// Builds one entry for downloadFiles(), which takes its requests as JSON texts. The group is fixed
// to "1", the one that item() lists. Tests that do not want to state a size pass -1;
// downloadSmallFile() and downloadLargeFileWithProgress() pass the real one.
QString record(const QString& fileId, const QString& fileName, qint64 size, const QString& historyId = {}) {
    QJsonObject object{{QStringLiteral("fileId"), fileId},
                       {QStringLiteral("groupId"), QStringLiteral("1")},
                       {QStringLiteral("fileName"), fileName},
                       {QStringLiteral("fileSize"), size},
                       {QStringLiteral("from"), QStringLiteral("{}")},
                       {QStringLiteral("ftype"), QStringLiteral("file")}};
    // Without a history id the key is left out altogether, not sent as an empty string.
    if (!historyId.isEmpty())
        object.insert(QStringLiteral("historyId"), historyId);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// A cancel request names the download by file and target folder, not by transfer id, so the folder
// has to lead to the same one that was given to downloadFiles().
QString cancelRecord(const QString& fileId, const QString& folder) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("fileId"), fileId}, {QStringLiteral("folder"), folder}})
            .toJson(QJsonDocument::Indented));
}

// Hidden files are included on purpose: the partial file's name starts with a dot, and the tests
// compare the whole list to prove that nothing is left behind. Sorting by name makes that
// comparison stable. Subfolders are not listed, and a folder that does not exist gives an empty
// list.
QStringList entriesOf(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Tells the waiting loops when to stop. A "failed" state with "retrying" set is a pause, not an
// end, since more states of the same transfer follow. Where the "retrying" key is absent it reads
// as false, so such a failure counts as final.
bool isFinal(const QJsonObject& state) {
    const QString name = state.value(QLatin1String("state")).toString();
    return name == QLatin1String("done") || name == QLatin1String("canceled") ||
           (name == QLatin1String("failed") && !state.value(QLatin1String("retrying")).toBool());
}

/** The first request head with a Range header, or empty. */
QByteArray rangeRequest(const QList<QByteArray>& heads) {
    // Header names may come in any case, so the search runs on a lower-cased copy while the head
    // is returned as it was sent. The leading line break ties the match to the start of a header
    // line, so that "If-Range:" cannot match.
    for (const QByteArray& head : heads) {
        if (head.toLower().contains("\r\nrange: bytes="))
            return head;
    }
    return {};
}

/** The size of the first partial upload in the service's uploads folder, -1 when there is none. */
qint64 partialBytesOf(const QString& dir) {
    // The -1 keeps "no upload yet" apart from "file created, still empty". The tests wait for a
    // value above 0, which rules out both.
    const QFileInfoList parts = QDir(dir).entryInfoList({QStringLiteral("*.part")}, QDir::Files);
    return parts.isEmpty() ? -1 : parts.first().size();
}

// Unlike partialBytesOf() this also lists hidden files, so an empty result is a stronger
// statement: no partial upload under a visible or a dotted name.
QStringList partFilesOf(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

// Gives the permission bits without the file type: a regular file with st_mode 0100644 yields
// 0644. A path that cannot be read yields -1, which equals none of the expected modes. A link is
// followed, so the mode is that of its target.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

/** How long until the transfer's next attempt, by the time its failed state names. */
qint64 msUntilRetry(const QJsonObject& failed) {
    // Both sides are milliseconds since the epoch. The result is negative once the time has
    // passed, and also when the state has no "retryAt", because that reads as 0. Loops that wait
    // for a long enough back-off therefore go on in both cases.
    return failed.value(QLatin1String("retryAt")).toInteger() - QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// One service, one relay and one signed-in session serve all tests; only the target folder is new
// for each. Qt Test runs the slots in the order of their declaration, with init() and cleanup()
// around each test, or around each row of a _data() table. A test that signs out, ends the
// session, stops the service or unloads DkCore has to put that back before it ends, because later
// tests build on it. Files uploaded to the service stay there, so each upload test uses a name of
// its own.
class TestDkCoreTransfer final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void downloadSmallFile();
    void finishedDownloadHasTheUsersMode_data();
    void finishedDownloadHasTheUsersMode();
    void downloadLargeFileWithProgress();
    void nameClashGetsNumberedName();
    void severalFilesAtOnce();
    void badRequests_data();
    void badRequests();
    void cancelRemovesPartialFile();
    void cutDownloadResumes();
    void askingAgainJoinsTheRunningDownload();
    void linkUnderPartialNameIsNotFollowed();
    void endedSessionWaitsForSignIn();
    void receiverSetLaterHearsLatestState();
    void uploadFile();
    void uploadFolder();
    void uploadMissingPath();
    void cutUploadResumesFromAcceptedOffset();
    void canceledUploadIsGoneOnTheService();
    void uploadCanceledWhileTheServiceIsGoneIsDroppedLater();
    void transfersNeedSignIn();
    void shutDownMidTransferResumesAtNextSignIn();
    void serviceGoneAndBack();
    void uploadWhileTheServiceIsGoneAndBack();

private:
    // Asks the loader on each call and keeps no reference, because
    // shutDownMidTransferResumesAtNextSignIn() runs uninit() and init() in the middle of the run.
    IDkCoreServer& core() { return *DkCoreLoader::instance().getDkCoreServer(); }
    bool signIn();
    /** Download states of fileId up to the final one ("done", "failed", "canceled"). */
    QList<QJsonObject> waitForDownload(QSignalSpy& spy, const QString& fileId, int maxStates = 100000);
    QList<QJsonObject> waitForUpload(QSignalSpy& spy, const QString& path, int maxStates = 100000);
    /** Checks that a download of the large file ended complete, in place, with nothing else left. */
    void verifyLargeDone(const QList<QJsonObject>& states);
    /** A file of size bytes of a fixed pattern at path. */
    static QByteArray writePattern(const QString& path, qint64 size);
    /** Starts downloading file id with the relay holding back all but its first 4 MiB, and
     *  returns the states up to the first one that reports received bytes. */
    QList<QJsonObject> startHeldDownload(QSignalSpy& spy, const QString& id);
    QJsonObject item(const QString& name, const QString& parentId = QStringLiteral("0"));

    // Declared before the relay, and so destroyed after it: the relay forwards to this service's
    // port.
    DkTestService m_service;
    // Held by pointer because it can be built only once the service has started and its port is
    // known.
    std::unique_ptr<ZebTestRelay> m_relay;
    QTemporaryDir m_config;
    DkTestReceiver m_receiver;
    DkListenerProbe m_probe;
    // Replaced by init(), so entriesOf() on it shows what the current test produced and nothing
    // from an earlier one.
    std::unique_ptr<QTemporaryDir> m_target;
    // Written by signIn() and used by item() for its own requests. After the session has ended or
    // the user has signed out, item() needs a new signIn() first.
    QString m_sessionId;
    // The service's listing entry of the small file. Tests take its id, size and SHA-256 from here
    // as the expected values, and m_large serves the same way for the large file.
    QJsonObject m_small;
    QJsonObject m_large;
};

void TestDkCoreTransfer::initTestCase() {
    // Points to a socket that does not exist, so that nothing in this process reaches the
    // desktop's session bus and the keyring behind it. It has to be set before init() starts
    // DkCore.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dkcore-test-bus");
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    m_relay = std::make_unique<ZebTestRelay>(m_service.port());
    QVERIFY(m_relay->listen());
    // Transfers go to the drive origin: the relay. Sign-in goes to the service directly.
    const QString ini = m_config.filePath(QStringLiteral("zebdocs.ini"));
    // The settings are written before init(), so that DkCore starts with the relay as its drive
    // origin.
    QVERIFY(m_service.useAsClientSettings(ini, m_relay->origin()));
    DkCoreLoader::instance().init();
    // The listener goes in before signIn(), which waits for the login event that this probe passes
    // on.
    core().account().addLoginStateListener(&m_probe);
    core().setTransferReceiver(&m_receiver);
    QVERIFY(signIn());
    // item() sends m_sessionId along, so these lookups have to follow the sign-in.
    m_small = item(QStringLiteral("说明.txt"));
    m_large = item(QStringLiteral("安装镜像.iso"));
    QVERIFY(!m_small.isEmpty());
    // The file has to be far larger than the 4 MiB and 8 MiB that the relay lets through in the
    // held downloads; otherwise such a download would be over before the test could act. If the
    // file was not found, its size reads as 0 and this check fails as well.
    QVERIFY(m_large.value(QLatin1String("fsize")).toInteger() > 50 * 1024 * 1024);
}

// Signs in as the same user each time and returns only after the login event has come, so that a
// caller can go straight on with transfers. It also renews m_sessionId. A false result means that
// the login was refused, the event did not come within 10 seconds, or no session id was there.
bool TestDkCoreTransfer::signIn() {
    const QString ssid = m_service.ssidFor(1, QStringLiteral("qq-zhang"));
    // Set up before the login call, because the event may be sent while that call is still
    // running.
    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    if (!dkRunOnPool([&] { return core().account().loginWithSsid(ssid); }).data)
        return false;
    // wait() reacts only to signals that arrive after it starts. An event that is already recorded
    // must be looked for first, or the test would sit out the 10 seconds and fail.
    if (events.isEmpty() && !events.wait(10000))
        return false;
    core().account().sessionId(m_sessionId);
    return !m_sessionId.isEmpty();
}

/** The states of the latest-state list of DkCore that belong to transferId. */
QList<QJsonObject> keptStatesOf(const QString& transferId) {
    QList<QJsonObject> kept;
    // The matches are collected rather than the first one returned, so that the caller can check
    // that there is exactly one state per transfer.
    for (const QString& json : DkCoreLoader::instance().getDkCoreServer()->transferStates()) {
        const QJsonObject state = QJsonDocument::fromJson(json.toUtf8()).object();
        if (state.value(QLatin1String("transferId")).toString() == transferId)
            kept.append(state);
    }
    return kept;
}

// Looks a file or folder up by its exact name in one folder of group 1; the parent "0" stands for
// the top level. It asks the service directly and not through the relay, so it works while the
// relay holds traffic back and leaves the relay's counts alone. An empty object means that there
// is no such entry, which several tests check for.
QJsonObject TestDkCoreTransfer::item(const QString& name, const QString& parentId) {
    const DkTestReply files = m_service.call(
        "GET", QStringLiteral("/api/v1/files?groupid=1&parentid=") + parentId, {}, m_sessionId);
    for (const QJsonValue& value : files.data.value(QLatin1String("items")).toArray()) {
        if (value.toObject().value(QLatin1String("fname")).toString() == name)
            return value.toObject();
    }
    return {};
}

// The listener is taken out while DkCore is still loaded. The thread check comes after uninit(),
// so that it covers each call made to the receiver up to the very end.
void TestDkCoreTransfer::cleanupTestCase() {
    core().account().removeLoginStateListener(&m_probe);
    DkCoreLoader::instance().uninit();
    QVERIFY(!m_receiver.calledOffGuiThread);
}

void TestDkCoreTransfer::init() {
    // Assigning the new folder destroys the previous one, which deletes it together with its
    // files.
    m_target = std::make_unique<QTemporaryDir>();
    QVERIFY(m_target->isValid());
    // A budget of -1 means no limit; tests that hold traffic set their own value afterwards.
    m_relay->setBudget(-1);
}

void TestDkCoreTransfer::cleanup() {
    // This runs after a failed test too. A failed check leaves the test function at once, possibly
    // with the relay still holding traffic, and the next test would then hang.
    m_relay->setBudget(-1);
    m_relay->setRequestBudget(-1);
    // A test that stopped the service and failed before starting it again leaves it to us.
    if (m_service.call("GET", QStringLiteral("/robots.txt")).status != 200) {
        // The relay was built with the port the service had at the start, so the service has to
        // come back on the same one.
        QString why;
        QVERIFY2(m_service.start(why, m_service.port()), qPrintable(why));
    }
}

QList<QJsonObject> TestDkCoreTransfer::startHeldDownload(QSignalSpy& spy, const QString& id) {
    // The limit has to be in place before the download is asked for. The caller lifts it with
    // setBudget(-1) when the rest may come.
    m_relay->setBudget(4 * 1024 * 1024);
    core().downloadFiles({record(id, QStringLiteral("安装镜像.iso"), -1)}, m_target->path());
    QList<QJsonObject> states;
    // The states are taken one at a time, so that the loop stops right at the first one with
    // received bytes. A "start" of a new download reports 0 and is passed over. Whatever is
    // reported later stays in the spy for the caller's next waitForDownload().
    while (states.isEmpty() || states.last().value(QLatin1String("received")).toInteger() == 0)
        states.append(waitForDownload(spy, id, 1));
    return states;
}

// Takes states out of the spy until a final one, or until maxStates of them were collected; a
// limit of 1 means "the next state". States of other files are thrown away, so this does not suit
// a test that follows two downloads. If no signal comes for 30 seconds, it returns what it has, so
// callers check for an empty list and then look at the last state.
QList<QJsonObject> TestDkCoreTransfer::waitForDownload(QSignalSpy& spy, const QString& fileId,
                                                       int maxStates) {
    QList<QJsonObject> states;
    for (int i = 0;; ++i) {
        // Recorded signals are used up before waiting, because wait() returns only for new ones.
        // States after the returned one are left in place, so that consecutive calls continue
        // where the last one stopped.
        while (!spy.isEmpty()) {
            const QJsonObject state = spy.takeFirst().at(0).toJsonObject();
            if (state.value(QLatin1String("fileId")).toString() != fileId)
                continue;
            states.append(state);
            if (isFinal(state) || states.size() >= maxStates)
                return states;
        }
        if (!spy.wait(30000))
            return states;
    }
}

// Works like waitForDownload(), but recognizes the upload by its local path. The states carry the
// cleaned path, so the argument is cleaned before comparing: "/tmp/a//b/" matches "/tmp/a/b".
QList<QJsonObject> TestDkCoreTransfer::waitForUpload(QSignalSpy& spy, const QString& path, int maxStates) {
    QList<QJsonObject> states;
    for (;;) {
        while (!spy.isEmpty()) {
            const QJsonObject state = spy.takeFirst().at(0).toJsonObject();
            if (state.value(QLatin1String("path")).toString() != QDir::cleanPath(path))
                continue;
            states.append(state);
            if (isFinal(state) || states.size() >= maxStates)
                return states;
        }
        if (!spy.wait(30000))
            return states;
    }
}

// A failed check in here returns from this helper only. The test is marked as failed, yet the
// calling test function carries on with its next line. The name is compared exactly, so "安装镜像
// (1).iso" would fail: a resumed download must not end up as a second copy.
void TestDkCoreTransfer::verifyLargeDone(const QList<QJsonObject>& states) {
    QVERIFY(!states.isEmpty());
    const QJsonObject last = states.last();
    QCOMPARE(last.value(QLatin1String("state")).toString(), QStringLiteral("done"));
    const QString path = last.value(QLatin1String("savePath")).toString();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("安装镜像.iso"));
    // The hash is what proves that a resumed file was joined at the right place; the size alone
    // would not show an overlap or a gap of equal length.
    QCOMPARE(sha256Of(path), m_large.value(QLatin1String("sha256")).toString().toLatin1());
    QCOMPARE(entriesOf(m_target->path()), QStringList{QStringLiteral("安装镜像.iso")}); // no partial left
}

// Returns the content that was written, or an empty array when the file could not be opened or was
// written short, which is what callers check. The file is closed on return, so an upload started
// afterwards reads it whole.
QByteArray TestDkCoreTransfer::writePattern(const QString& path, qint64 size) {
    QByteArray content(size, Qt::Uninitialized);
    // The i / 4099 term keeps the pattern from simply repeating every 256 bytes. Byte 4098 is
    // 28686 & 0xff = 14, and byte 4099 is (28693 + 1) & 0xff = 22, not 21. A piece stored 64 KiB
    // from its place would differ in every byte, since the quotient changes by 15 or 16, and so
    // the hash would show it.
    for (qint64 i = 0; i < size; ++i)
        content[i] = char((i * 7 + i / 4099) & 0xff);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != size)
        return {};
    return content;
}

// The plain case, with a record that states the true size and the history id. It follows the
// transfer from "start" to "done" and then compares the file on disk with the service's own hash.
void TestDkCoreTransfer::downloadSmallFile() {
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QString id = m_small.value(QLatin1String("id")).toString();
    core().downloadFiles(
        {record(id, QStringLiteral("说明.txt"), m_small.value(QLatin1String("fsize")).toInteger(),
                m_small.value(QLatin1String("historyid")).toString())},
        m_target->path());
    const QList<QJsonObject> states = waitForDownload(spy, id);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.first().value(QLatin1String("state")).toString(), QStringLiteral("start"));
    const QJsonObject last = states.last();
    QCOMPARE(last.value(QLatin1String("state")).toString(), QStringLiteral("done"));
    const QString expected = QDir(m_target->path()).filePath(QStringLiteral("说明.txt"));
    QCOMPARE(last.value(QLatin1String("savePath")).toString(), expected);
    // The folder is reported in its cleaned form, without a trailing slash or doubled separators.
    QCOMPARE(last.value(QLatin1String("saveDir")).toString(), QDir::cleanPath(m_target->path()));
    QCOMPARE(sha256Of(expected), m_small.value(QLatin1String("sha256")).toString().toLatin1());
    QCOMPARE(entriesOf(m_target->path()), QStringList{QStringLiteral("说明.txt")}); // no temporary left
}

// The expected modes are what a new file gets from 0666 under each mask: 0666 & ~022 = 0644, 0666
// & ~027 = 0640, 0666 & ~077 = 0600. The leading zeros matter, as these are octal numbers.
void TestDkCoreTransfer::finishedDownloadHasTheUsersMode_data() {
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("027") << 027 << 0640;
    QTest::newRow("077") << 077 << 0600;
}

// A partial file is kept at 0600 while it grows, as cancelRemovesPartialFile() checks, so
// finishing a download has to give the file the mode that the user's mask asks for.
void TestDkCoreTransfer::finishedDownloadHasTheUsersMode() {
    QFETCH(int, umask);
    QFETCH(int, mode);
    // The local variable hides the function of the same name, hence the "::". The mask belongs to
    // the whole process, so the old value is put back as soon as the download is over and before
    // the first check, since a failing check would leave the function with the wrong mask still
    // set.
    const mode_t before = ::umask(mode_t(umask));
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QString id = m_small.value(QLatin1String("id")).toString();
    core().downloadFiles({record(id, QStringLiteral("说明.txt"), -1)}, m_target->path());
    const QList<QJsonObject> states = waitForDownload(spy, id);
    ::umask(before);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("done"));
    QCOMPARE(modeOf(states.last().value(QLatin1String("savePath")).toString()), mode);
}

void TestDkCoreTransfer::downloadLargeFileWithProgress() {
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QString id = m_large.value(QLatin1String("id")).toString();
    const qint64 size = m_large.value(QLatin1String("fsize")).toInteger();
    // Measures the whole transfer, because the number of progress reports allowed further down
    // depends on how long it took.
    QElapsedTimer clock;
    clock.start();
    core().downloadFiles({record(id, QStringLiteral("安装镜像.iso"), size)}, m_target->path());
    const QList<QJsonObject> states = waitForDownload(spy, id);
    const qint64 elapsed = clock.elapsed();
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("done"));

    // Walks through the progress reports in order. The count received may stand still but must not
    // fall, and the total has to be the real size in each report.
    qint64 previous = 0;
    int progress = 0;
    for (const QJsonObject& state : states) {
        if (state.value(QLatin1String("state")).toString() != QLatin1String("progress"))
            continue;
        ++progress;
        const qint64 received = state.value(QLatin1String("received")).toInteger();
        QVERIFY(received >= previous);
        QCOMPARE(state.value(QLatin1String("total")).toInteger(), size);
        // The percentage is rounded down, so 100 appears only when every byte is there: 59,999,999
        // of 60,000,000 bytes still gives 99.
        QCOMPARE(state.value(QLatin1String("percent")).toInt(), int(received * 100 / size));
        previous = received;
    }
    QVERIFY(progress >= 1);
    QCOMPARE(previous, size); // the last progress report is the 100 % one
    // Reports are limited to about one per 250 ms, with two more allowed as slack. A download of
    // 900 ms may send 900 / 250 + 2 = 5 of them. Without such a limit a fast connection would
    // flood the page with states.
    QVERIFY2(progress <= elapsed / 250 + 2,
             qPrintable(QStringLiteral("%1 reports in %2 ms").arg(progress).arg(elapsed)));
    const QString path = states.last().value(QLatin1String("savePath")).toString();
    QCOMPARE(QFileInfo(path).size(), size);
    QCOMPARE(sha256Of(path), m_large.value(QLatin1String("sha256")).toString().toLatin1());
}

// A download must never replace a file that is already there. The inner block closes the user's
// file before the first download starts, so its content is on disk by then.
void TestDkCoreTransfer::nameClashGetsNumberedName() {
    const QString existing = QDir(m_target->path()).filePath(QStringLiteral("说明.txt"));
    {
        QFile mine(existing);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own file");
    }
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QString id = m_small.value(QLatin1String("id")).toString();
    // The first round finds "说明.txt" taken and gets (1); the second finds both names taken and
    // gets (2). Each round waits for "done", since asking while the first download still ran would
    // only join it.
    for (const QString& expected : {QStringLiteral("说明 (1).txt"), QStringLiteral("说明 (2).txt")}) {
        core().downloadFiles({record(id, QStringLiteral("说明.txt"), -1)}, m_target->path());
        const QList<QJsonObject> states = waitForDownload(spy, id);
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("done"));
        QCOMPARE(QFileInfo(states.last().value(QLatin1String("savePath")).toString()).fileName(), expected);
    }
    QFile mine(existing);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("the user's own file"));
}

// Two records go into a single call and their states arrive mixed. The loop therefore reads the
// spy itself, because waitForDownload() would throw away the states of the other file.
void TestDkCoreTransfer::severalFilesAtOnce() {
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QJsonObject pdf = item(QStringLiteral("产品手册.pdf"));
    QStringList files{record(m_small.value(QLatin1String("id")).toString(), QStringLiteral("说明.txt"), -1),
                      record(pdf.value(QLatin1String("id")).toString(), QStringLiteral("产品手册.pdf"), -1)};
    core().downloadFiles(files, m_target->path());
    QSet<QString> done;
    // Looks for recorded signals before it waits. After 30 seconds of silence the loop ends, and
    // the comparison of the set below then reports which file did not finish.
    while (done.size() < 2 && (!spy.isEmpty() || spy.wait(30000))) {
        const QJsonObject state = spy.takeFirst().at(0).toJsonObject();
        // Stricter than isFinal(): even a failure that would be retried fails the test.
        QVERIFY(state.value(QLatin1String("state")).toString() != QLatin1String("failed"));
        if (state.value(QLatin1String("state")).toString() == QLatin1String("done"))
            done.insert(state.value(QLatin1String("fileName")).toString());
    }
    QCOMPARE(done, (QSet<QString>{QStringLiteral("说明.txt"), QStringLiteral("产品手册.pdf")}));
    QCOMPARE(sha256Of(QDir(m_target->path()).filePath(QStringLiteral("产品手册.pdf"))),
             pdf.value(QLatin1String("sha256")).toString().toLatin1());
}

// The word "small" in fileId and savedAs is a placeholder that badRequests() replaces with the
// small file's real id. An empty savedAs means that the target folder has to stay empty.
void TestDkCoreTransfer::badRequests_data() {
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("historyId");
    QTest::addColumn<QString>("subDir"); // target below the temporary folder; "missing" does not exist
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("errCode");
    QTest::addColumn<QString>("savedAs"); // file name expected in the target when done
    QTest::newRow("unknown file") << "987654"
                                  << "x.txt"
                                  << ""
                                  << ""
                                  << "failed"
                                  << "NotFound"
                                  << "";
    QTest::newRow("stale history id") << "small"
                                      << "说明.txt"
                                      << "1"
                                      << ""
                                      << "failed"
                                      << "NotFound"
                                      << "";
    // An id of the wrong form gives BadRequest, while a well-formed id that the service does not
    // know, such as 987654 above, gives NotFound.
    QTest::newRow("id with a path in it") << "1/../2"
                                          << "x.txt"
                                          << ""
                                          << ""
                                          << "failed"
                                          << "BadRequest"
                                          << "";
    QTest::newRow("missing target folder") << "small"
                                           << "说明.txt"
                                           << ""
                                           << "missing"
                                           << "failed"
                                           << "WriteError"
                                           << "";
    // The folders in the name are dropped and its last part is kept, so the download succeeds
    // inside the target folder.
    QTest::newRow("name climbing out") << "small"
                                       << "../../outside.txt"
                                       << ""
                                       << ""
                                       << "done"
                                       << ""
                                       << "outside.txt";
    // Nothing usable remains of "..", so the file is named after its id. With an id of 7 it would
    // be "file-7".
    QTest::newRow("name that is only dots") << "small"
                                            << ".."
                                            << ""
                                            << ""
                                            << "done"
                                            << ""
                                            << "file-small";
}

void TestDkCoreTransfer::badRequests() {
    QFETCH(QString, fileId);
    QFETCH(QString, fileName);
    QFETCH(QString, historyId);
    QFETCH(QString, subDir);
    QFETCH(QString, state);
    QFETCH(QString, errCode);
    QFETCH(QString, savedAs);
    const QString smallId = m_small.value(QLatin1String("id")).toString();
    // Rows without the word are left as they are. waitForDownload() further down matches on this
    // id, so the replacement has to come first.
    fileId.replace(QStringLiteral("small"), smallId);
    savedAs.replace(QStringLiteral("small"), smallId);
    // The subfolder is deliberately not created; that is the whole point of the "missing" row.
    const QString dir = subDir.isEmpty() ? m_target->path() : m_target->filePath(subDir);

    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    core().downloadFiles({record(fileId, fileName, -1, historyId)}, dir);
    const QList<QJsonObject> states = waitForDownload(spy, fileId);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), state);
    QCOMPARE(states.last().value(QLatin1String("errCode")).toString(), errCode);
    // The listing includes hidden files, so a failed request must not leave a partial file behind
    // either.
    const QStringList expected = savedAs.isEmpty() ? QStringList() : QStringList{savedAs};
    QCOMPARE(entriesOf(m_target->path()), expected);
    QVERIFY(!QFileInfo::exists(QDir(m_target->path()).filePath(QStringLiteral("../outside.txt"))));
}

// Cancels in the middle of a held download. The states before and after the cancel must carry the
// same transfer id, and the folder must be empty once "canceled" is reported, not some time later.
void TestDkCoreTransfer::cancelRemovesPartialFile() {
    const QString id = m_large.value(QLatin1String("id")).toString();
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QList<QJsonObject> states = startHeldDownload(spy, id);
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("progress"));
    // One partial file per file and folder, under a name that a later process finds again.
    QCOMPARE(entriesOf(m_target->path()), QStringList{QStringLiteral(".zebdocs-%1.part").arg(id)});
    // While it is incomplete the file is readable by its owner alone, whatever the mask says.
    QCOMPARE(modeOf(QDir(m_target->path()).filePath(entriesOf(m_target->path()).value(0))), 0600);

    // The added slash is deliberate: the cancel has to find the download although the folder is
    // spelled differently from the one it was started with.
    core().cancelDownloads({cancelRecord(id, m_target->path() + QStringLiteral("/"))});
    const QList<QJsonObject> rest = waitForDownload(spy, id);
    QVERIFY(!rest.isEmpty());
    QCOMPARE(rest.last().value(QLatin1String("state")).toString(), QStringLiteral("canceled"));
    QCOMPARE(rest.last().value(QLatin1String("transferId")).toString(),
             states.first().value(QLatin1String("transferId")).toString());
    QCOMPARE(entriesOf(m_target->path()), QStringList());
}

// A connection that breaks mid-file must be continued by DkCore without being asked. The transfer
// id stays the same throughout, and the request heads and byte count seen by the relay show that
// only the rest was fetched.
void TestDkCoreTransfer::cutDownloadResumes() {
    const QString id = m_large.value(QLatin1String("id")).toString();
    const qint64 size = m_large.value(QLatin1String("fsize")).toInteger();
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QList<QJsonObject> states = startHeldDownload(spy, id);
    const QString transferId = states.first().value(QLatin1String("transferId")).toString();
    QVERIFY(!transferId.isEmpty());
    // Reset before the cut, so that the counts cover only what follows it. The break comes before
    // the limit is lifted, or the old connection could simply deliver the rest and nothing would
    // need to be resumed.
    m_relay->resetCounts();
    m_relay->breakConnections(); // the network goes away mid-file
    m_relay->setBudget(-1);
    const QList<QJsonObject> rest = waitForDownload(spy, id);
    verifyLargeDone(rest);
    for (const QJsonObject& state : rest)
        QCOMPARE(state.value(QLatin1String("transferId")).toString(), transferId);
    // Continued from the partial file, not fetched again.
    const QByteArray range = rangeRequest(m_relay->requestHeads());
    QVERIFY2(!range.isEmpty(), "no Range request after the cut");
    // The quoted value is the entity tag of the version already begun. With If-Range the server
    // sends the missing part only if the file is still that version and otherwise sends all of it,
    // so two versions cannot be mixed in one file.
    QVERIFY(range.toLower().contains("\r\nif-range: \""));
    // A fetch from the beginning would need at least the full size in answer bytes, so a smaller
    // count proves that the first part was kept.
    QVERIFY2(m_relay->answerBytes() < size, qPrintable(QString::number(m_relay->answerBytes())));
}

// A second request for the same file and folder must not start a transfer of its own. It is
// answered with the state of the running one: the same id, and bytes already received.
void TestDkCoreTransfer::askingAgainJoinsTheRunningDownload() {
    const QString id = m_large.value(QLatin1String("id")).toString();
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QList<QJsonObject> states = startHeldDownload(spy, id);
    const QString transferId = states.first().value(QLatin1String("transferId")).toString();
    core().downloadFiles({record(id, QStringLiteral("安装镜像.iso"), -1)}, m_target->path());
    const QList<QJsonObject> again = waitForDownload(spy, id, 1);
    QVERIFY(!again.isEmpty());
    QCOMPARE(again.first().value(QLatin1String("transferId")).toString(), transferId);
    QVERIFY(again.first().value(QLatin1String("received")).toInteger() > 0);
    m_relay->setBudget(-1);
    const QList<QJsonObject> rest = waitForDownload(spy, id);
    verifyLargeDone(rest); // one file, not a numbered second copy
    // Lets the event loop run a little longer, so that states of an unwanted second transfer would
    // have time to show up in the spy.
    QTest::qWait(200);
    for (const QList<QVariant>& more : std::as_const(spy)) // nothing of a second transfer follows
        QCOMPARE(more.at(0).toJsonObject().value(QLatin1String("transferId")).toString(), transferId);
}

void TestDkCoreTransfer::linkUnderPartialNameIsNotFollowed() {
    // Someone with write access to the folder plants a link where the partial file goes.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString id = m_small.value(QLatin1String("id")).toString();
    // The link carries exactly the name that DkCore will use for its partial file and points to
    // the victim, so opening that name carelessly would overwrite the victim.
    QVERIFY(QFile::link(victim, QDir(m_target->path()).filePath(QStringLiteral(".zebdocs-%1.part").arg(id))));
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    core().downloadFiles({record(id, QStringLiteral("说明.txt"), -1)}, m_target->path());
    const QList<QJsonObject> states = waitForDownload(spy, id);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("done"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
    QCOMPARE(sha256Of(QDir(m_target->path()).filePath(QStringLiteral("说明.txt"))),
             m_small.value(QLatin1String("sha256")).toString().toLatin1());
    // A link to a file would be listed here as well, so this also shows that the planted link is
    // gone.
    QCOMPARE(entriesOf(m_target->path()), QStringList{QStringLiteral("说明.txt")});
}

// When the session ends during a download, the transfer must pause and not give up: the partial
// file stays, and the next sign-in of the same user sets it going again.
void TestDkCoreTransfer::endedSessionWaitsForSignIn() {
    const QString id = m_large.value(QLatin1String("id")).toString();
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    startHeldDownload(spy, id);
    QCOMPARE(m_service
                 .call("POST", QStringLiteral("/api/v1/test/expire-sessions"),
                       QJsonObject{{QStringLiteral("userid"), QStringLiteral("1")}})
                 .status,
             200);
    m_relay->breakConnections(); // the next request meets the ended session
    m_relay->setBudget(-1);
    // Progress states may still come before the failure and are passed over. A final state fails
    // the test at once, as the transfer would then be over and could not go on after the sign-in.
    QJsonObject failed;
    while (failed.isEmpty()) {
        const QList<QJsonObject> more = waitForDownload(spy, id, 1);
        QVERIFY(!more.isEmpty());
        QVERIFY(!isFinal(more.last()));
        if (more.last().value(QLatin1String("state")).toString() == QLatin1String("failed"))
            failed = more.last();
    }
    QCOMPARE(failed.value(QLatin1String("errCode")).toString(), QStringLiteral("userNotLogin"));
    QCOMPARE(failed.value(QLatin1String("retrying")).toBool(), true);
    // The bytes received so far wait under the partial name, and nothing has appeared under the
    // final one.
    QCOMPARE(entriesOf(m_target->path()), QStringList{QStringLiteral(".zebdocs-%1.part").arg(id)});

    QVERIFY(signIn()); // the same user again: the download goes on by itself
    verifyLargeDone(waitForDownload(spy, id));
}

// Transfers run without a receiver too. One that is set later gets the latest state of what it
// missed, and a final state is delivered that way only once.
void TestDkCoreTransfer::receiverSetLaterHearsLatestState() {
    core().setTransferReceiver(nullptr);
    const QString id = m_small.value(QLatin1String("id")).toString();
    core().downloadFiles({record(id, QStringLiteral("说明.txt"), -1)}, m_target->path());
    const QString expected = QDir(m_target->path()).filePath(QStringLiteral("说明.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(expected), 30000); // over before anyone listened

    // The spy is connected before the receiver is set, so that the replayed state cannot slip by
    // unseen.
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    core().setTransferReceiver(&m_receiver);
    const QList<QJsonObject> states = waitForDownload(spy, id);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("done"));
    QCOMPARE(states.last().value(QLatin1String("savePath")).toString(), expected);
    // For a page that starts listening later still: the session's latest state of the transfer.
    const QList<QJsonObject> kept = keptStatesOf(states.last().value(QLatin1String("transferId")).toString());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().value(QLatin1String("state")).toString(), QStringLiteral("done"));
    // The latest state kept, not the history: a busy machine may still add live states
    // (a retry, the last progress) before "done", but never the start again.
    for (const QJsonObject& state : states)
        QVERIFY2(state.value(QLatin1String("state")).toString() != QLatin1String("start"),
                 QJsonDocument(state).toJson(QJsonDocument::Compact).constData());

    // A final state is handed over once: a receiver set again hears nothing more of it. The
    // replay is queued before the states of a new download, so that one's end shows it is over.
    core().setTransferReceiver(nullptr);
    core().setTransferReceiver(&m_receiver);
    const QJsonObject pdf = item(QStringLiteral("产品手册.pdf"));
    const QString pdfId = pdf.value(QLatin1String("id")).toString();
    core().downloadFiles({record(pdfId, QStringLiteral("产品手册.pdf"), -1)}, m_target->path());
    // Reads all states up to the end of the second download and requires that none belongs to the
    // first file. Waiting for a definite end makes this certain without a fixed delay.
    for (bool over = false; !over;) {
        if (spy.isEmpty())
            QVERIFY(spy.wait(30000));
        const QJsonObject state = spy.takeFirst().at(0).toJsonObject();
        QVERIFY(state.value(QLatin1String("fileId")).toString() != id);
        over = state.value(QLatin1String("fileId")).toString() == pdfId && isFinal(state);
    }
}

// Uploads the same local file twice. The second one must be stored under a numbered name on the
// service instead of replacing the first, while the local path in its states stays the same.
void TestDkCoreTransfer::uploadFile() {
    QTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("上传测试.txt"));
    QByteArray content;
    // The numbers 0 to 49999, one per line, make 238,890 digits and 50,000 line breaks, 288,890
    // bytes in all. As each line differs, lost or swapped pieces would change the hash.
    for (int i = 0; i < 50000; ++i)
        content += QByteArray::number(i) + '\n';
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QSignalSpy spy(&m_receiver, &DkTestReceiver::upload);
    for (const QString& expected : {QStringLiteral("上传测试.txt"), QStringLiteral("上传测试 (1).txt")}) {
        core().uploadFile(QStringLiteral("1"), QStringLiteral("0"), QString(), path, false);
        const QList<QJsonObject> states = waitForUpload(spy, path);
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.first().value(QLatin1String("state")).toString(), QStringLiteral("start"));
        const QJsonObject last = states.last();
        QCOMPARE(last.value(QLatin1String("state")).toString(), QStringLiteral("done"));
        QCOMPARE(last.value(QLatin1String("fileName")).toString(), expected);
        QCOMPARE(last.value(QLatin1String("total")).toInteger(), content.size());
        // What the state claims is compared with what the service lists: the same id, the size,
        // and the hash of the bytes it stored.
        const QJsonObject stored = item(expected);
        QCOMPARE(stored.value(QLatin1String("id")).toString(),
                 last.value(QLatin1String("fileId")).toString());
        QCOMPARE(stored.value(QLatin1String("fsize")).toInteger(), content.size());
        QCOMPARE(stored.value(QLatin1String("sha256")).toString().toLatin1(),
                 QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    }
}

// Uploads a tree that contains an empty file, a folder within a folder and a link, then walks
// through the service's listing to find each part in its place.
void TestDkCoreTransfer::uploadFolder() {
    QTemporaryDir source;
    const QString root = source.filePath(QStringLiteral("资料包"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/子目录/更深")));
    const QList<QPair<QString, QByteArray>> files{{QStringLiteral("a.txt"), QByteArray(3000, 'a')},
                                                  {QStringLiteral("空.txt"), QByteArray()},
                                                  {QStringLiteral("子目录/b.bin"), QByteArray(70000, 'b')},
                                                  {QStringLiteral("子目录/更深/c.txt"), QByteArray("c")}};
    // Summed from the data itself: 3000 + 0 + 70000 + 1 = 73001 bytes. The link adds nothing, so
    // following it would show up in the reported total too.
    qint64 total = 0;
    for (const auto& [name, data] : files) {
        QFile file(root + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        total += data.size();
    }
    QVERIFY(QFile::link(QStringLiteral("/etc"), root + QStringLiteral("/link-to-etc"))); // never followed

    QSignalSpy spy(&m_receiver, &DkTestReceiver::upload);
    core().uploadFile(QStringLiteral("1"), QStringLiteral("0"), QString(), root, true);
    const QList<QJsonObject> states = waitForUpload(spy, root);
    QVERIFY(!states.isEmpty());
    const QJsonObject last = states.last();
    QCOMPARE(last.value(QLatin1String("state")).toString(), QStringLiteral("done"));
    QCOMPARE(last.value(QLatin1String("isDir")).toBool(), true);
    QCOMPARE(last.value(QLatin1String("total")).toInteger(), total);
    QCOMPARE(last.value(QLatin1String("sent")).toInteger(), total);

    // Each level is looked up with the id found on the level above, since item() searches a single
    // folder and not the tree below it.
    const QJsonObject top = item(QStringLiteral("资料包"));
    QCOMPARE(top.value(QLatin1String("ftype")).toString(), QStringLiteral("folder"));
    QCOMPARE(top.value(QLatin1String("id")).toString(), last.value(QLatin1String("fileId")).toString());
    const QString topId = top.value(QLatin1String("id")).toString();
    QCOMPARE(item(QStringLiteral("a.txt"), topId).value(QLatin1String("fsize")).toInteger(), 3000);
    QCOMPARE(item(QStringLiteral("空.txt"), topId).value(QLatin1String("fsize")).toInteger(), 0);
    QVERIFY(item(QStringLiteral("link-to-etc"), topId).isEmpty());
    const QString subId = item(QStringLiteral("子目录"), topId).value(QLatin1String("id")).toString();
    QVERIFY(!subId.isEmpty());
    QCOMPARE(item(QStringLiteral("b.bin"), subId).value(QLatin1String("fsize")).toInteger(), 70000);
    const QString deepId = item(QStringLiteral("更深"), subId).value(QLatin1String("id")).toString();
    QCOMPARE(item(QStringLiteral("c.txt"), deepId).value(QLatin1String("fsize")).toInteger(), 1);
}

// The path lies in the new, empty target folder, so nothing can be there. The failure is reported
// through the states like any other, with ReadError as its code.
void TestDkCoreTransfer::uploadMissingPath() {
    const QString path = m_target->filePath(QStringLiteral("nothing-here"));
    QSignalSpy spy(&m_receiver, &DkTestReceiver::upload);
    core().uploadFile(QStringLiteral("1"), QStringLiteral("0"), QString(), path, false);
    const QList<QJsonObject> states = waitForUpload(spy, path);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("failed"));
    QCOMPARE(states.last().value(QLatin1String("errCode")).toString(), QStringLiteral("ReadError"));
}

// The upload counterpart of cutDownloadResumes(): the connection breaks inside the body of a PUT,
// and the next PUT has to start from what the service kept.
void TestDkCoreTransfer::cutUploadResumesFromAcceptedOffset() {
    QTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("续传.bin"));
    const qint64 size = 24 * 1024 * 1024;
    const QByteArray content = writePattern(path, size);
    QCOMPARE(content.size(), size);
    QSignalSpy spy(&m_receiver, &DkTestReceiver::upload);
    // Connected before the upload starts, so that the signal cannot come too early. It tells the
    // test that the relay has reached its limit and the upload is now standing still with 18 of
    // its 24 MiB unsent.
    QSignalSpy held(m_relay.get(), &ZebTestRelay::requestHeld);
    m_relay->resetCounts();
    m_relay->setRequestBudget(6 * 1024 * 1024);
    core().uploadFile(QStringLiteral("1"), QStringLiteral("0"), QString(), path, false);
    QVERIFY(held.wait(30000));
    const QString uploads = m_service.dataDir() + QStringLiteral("/uploads");
    // The relay having passed bytes on does not mean that the service has stored them yet. The cut
    // must wait for that, or there would be no offset to resume from.
    QTRY_VERIFY_WITH_TIMEOUT(partialBytesOf(uploads) > 0, 20000);
    m_relay->breakConnections(); // mid-body: the service keeps what arrived
    m_relay->setRequestBudget(-1);
    const QList<QJsonObject> states = waitForUpload(spy, path);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("done"));
    QCOMPARE(states.last().value(QLatin1String("fileName")).toString(), QStringLiteral("续传.bin"));
    const QJsonObject stored = item(QStringLiteral("续传.bin"));
    QCOMPARE(stored.value(QLatin1String("fsize")).toInteger(), size);
    QCOMPARE(stored.value(QLatin1String("sha256")).toString().toLatin1(),
             QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    QVERIFY(item(QStringLiteral("续传 (1).bin")).isEmpty()); // one upload, not a second copy

    // The second PUT went on from the offset the service had accepted.
    qint64 resumedAt = 0;
    int puts = 0;
    // Matches only the requests that carry file data and captures their offset. A head that starts
    // "PUT /api/v1/uploads/ab?offset=4194304 HTTP/1.1" gives 4194304.
    static const QRegularExpression put(QStringLiteral("^PUT /api/v1/uploads/[^?]+\\?offset=(\\d+) "));
    for (const QByteArray& head : m_relay->requestHeads()) {
        const QRegularExpressionMatch match = put.match(QString::fromLatin1(head));
        if (match.hasMatch()) {
            ++puts;
            // Overwritten by each match, so after the loop it holds the offset of the last PUT.
            // That one must lie inside the file: 0 would mean starting over.
            resumedAt = match.captured(1).toLongLong();
        }
    }
    QVERIFY2(puts >= 2, qPrintable(QString::number(puts)));
    QVERIFY2(resumedAt > 0 && resumedAt < size, qPrintable(QString::number(resumedAt)));
}

// Canceling must also clear away what the service already holds. The cancel is given while the
// relay still blocks the upload, so the upload cannot finish first.
void TestDkCoreTransfer::canceledUploadIsGoneOnTheService() {
    QTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("取消.bin"));
    QVERIFY(!writePattern(path, 24 * 1024 * 1024).isEmpty());
    const QString uploads = m_service.dataDir() + QStringLiteral("/uploads");
    QSignalSpy spy(&m_receiver, &DkTestReceiver::upload);
    QSignalSpy held(m_relay.get(), &ZebTestRelay::requestHeld);
    m_relay->setRequestBudget(6 * 1024 * 1024);
    core().uploadFile(QStringLiteral("1"), QStringLiteral("0"), QString(), path, false);
    QVERIFY(held.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!partFilesOf(uploads).isEmpty(), 10000); // the service holds a partial upload
    core().cancelUpload(path);
    m_relay->setRequestBudget(-1); // lets the drop through
    const QList<QJsonObject> states = waitForUpload(spy, path);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("canceled"));
    // Checked without waiting: by the time "canceled" is reported, the service must already have
    // dropped its part.
    QCOMPARE(partFilesOf(uploads), QStringList());
    QVERIFY(item(QStringLiteral("取消.bin")).isEmpty());
}

// The same cancel with no service to hear it. The user sees "canceled" at once, the drop is
// written down in the queue file, and it is carried out when the service is back.
void TestDkCoreTransfer::uploadCanceledWhileTheServiceIsGoneIsDroppedLater() {
    QTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("稍后取消.bin"));
    QVERIFY(!writePattern(path, 24 * 1024 * 1024).isEmpty());
    const QString uploads = m_service.dataDir() + QStringLiteral("/uploads");
    QSignalSpy spy(&m_receiver, &DkTestReceiver::upload);
    QSignalSpy held(m_relay.get(), &ZebTestRelay::requestHeld);
    m_relay->setRequestBudget(6 * 1024 * 1024);
    core().uploadFile(QStringLiteral("1"), QStringLiteral("0"), QString(), path, false);
    QVERIFY(held.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(partialBytesOf(uploads) > 0, 20000);

    // Remembered before the kill, because the service must return on the port that the relay
    // forwards to.
    const int port = m_service.port();
    m_service.kill();
    core().cancelUpload(path);
    m_relay->setRequestBudget(-1);
    const QList<QJsonObject> states = waitForUpload(spy, path);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("state")).toString(), QStringLiteral("canceled"));
    // The service could not be told: the queue remembers what to drop there.
    const QString queue = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/ZEBDocs/users/1/transfers.json");
    QFile file(queue);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    QVERIFY2(QJsonDocument::fromJson(stored).object().value(QLatin1String("discards")).toArray().size() == 1,
             stored.constData());
    // Read straight from the disk, as the service is down: its partial upload is still there and
    // waits to be dropped.
    QVERIFY(partialBytesOf(uploads) > 0);

    QString why;
    QVERIFY2(m_service.start(why, port), qPrintable(why));
    core().resumeTransfers();
    QTRY_VERIFY_WITH_TIMEOUT(partFilesOf(uploads).isEmpty(), 20000);
    // The queue file is removed once it has nothing left to remember, so its absence shows that
    // the drop was taken off the list.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(queue), 10000);
}

// A download asked for while nobody is signed in is answered with userNotLogin and leaves no file
// behind. Signing out also empties the list of kept states.
void TestDkCoreTransfer::transfersNeedSignIn() {
    QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
    core().account().logout(false);
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QString id = m_small.value(QLatin1String("id")).toString();
    core().downloadFiles({record(id, QStringLiteral("说明.txt"), -1)}, m_target->path());
    const QList<QJsonObject> states = waitForDownload(spy, id);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().value(QLatin1String("errCode")).toString(), QStringLiteral("userNotLogin"));
    QCOMPARE(entriesOf(m_target->path()), QStringList());
    QVERIFY2(core().transferStates().isEmpty(), "the signed-out session's states are gone");
    // The tests after this one rely on a signed-in session.
    QVERIFY(signIn());
}

// Unloads DkCore in the middle of a held download and loads it again, as when the program is
// closed and reopened. The partial file and the queue on disk are all that carries the transfer
// over.
void TestDkCoreTransfer::shutDownMidTransferResumesAtNextSignIn() {
    const QString id = m_large.value(QLatin1String("id")).toString();
    const qint64 size = m_large.value(QLatin1String("fsize")).toInteger();
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    const QList<QJsonObject> states = startHeldDownload(spy, id);
    const QString transferId = states.first().value(QLatin1String("transferId")).toString();
    core().account().removeLoginStateListener(&m_probe);
    DkCoreLoader::instance().uninit();
    // Nothing under the final name; the partial file and the queue stay.
    const QString partial = QDir(m_target->path()).filePath(QStringLiteral(".zebdocs-%1.part").arg(id));
    QCOMPARE(entriesOf(m_target->path()), QStringList{QFileInfo(partial).fileName()});
    // Taken from the disk after uninit(), when nothing writes any more. The resumed download has
    // to begin with at least this many bytes.
    const qint64 kept = QFileInfo(partial).size();
    QVERIFY(kept > 0);
    const QString queue = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/ZEBDocs/users/1/transfers.json");
    QVERIFY(QFileInfo(queue).isFile());
    QCOMPARE(QFileInfo(queue).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Searches the whole data folder for the session id; the empty string says that it was found
    // nowhere.
    QCOMPARE(dkFindInFiles(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                           m_sessionId.toLatin1()),
             QString()); // the queue holds no secret

    // Drops the states of the first run, so that rest.first() further down is the first state
    // after the restart.
    spy.clear();
    m_relay->setBudget(-1);
    m_relay->resetCounts();
    // The same order as in initTestCase(): the listener and the receiver are in place before the
    // sign-in, because the sign-in is what sets the stored transfer going and its "start" must be
    // heard.
    DkCoreLoader::instance().init();
    core().account().addLoginStateListener(&m_probe);
    core().setTransferReceiver(&m_receiver);
    QVERIFY(signIn()); // no keyring in this test: signed in again as the same user
    const QList<QJsonObject> rest = waitForDownload(spy, id);
    verifyLargeDone(rest);
    QCOMPARE(rest.first().value(QLatin1String("state")).toString(), QStringLiteral("start"));
    QVERIFY(rest.first().value(QLatin1String("received")).toInteger() >= kept);
    QCOMPARE(rest.first().value(QLatin1String("transferId")).toString(), transferId);
    QVERIFY(!rangeRequest(m_relay->requestHeads()).isEmpty());
    QVERIFY(m_relay->answerBytes() < size);
    QVERIFY(!QFileInfo::exists(queue)); // nothing left to continue
}

// The service itself dies this time, not just a connection. DkCore must keep trying with growing
// pauses, say when it will try next, and go on soon after the service returns instead of sitting
// out the pause.
void TestDkCoreTransfer::serviceGoneAndBack() {
    const QString id = m_large.value(QLatin1String("id")).toString();
    QSignalSpy spy(&m_receiver, &DkTestReceiver::download);
    m_relay->setBudget(8 * 1024 * 1024);
    core().downloadFiles({record(id, QStringLiteral("安装镜像.iso"), -1)}, m_target->path());
    QList<QJsonObject> states;
    // The same wait as in startHeldDownload(), but with 8 MiB let through.
    while (states.isEmpty() || states.last().value(QLatin1String("received")).toInteger() == 0)
        states.append(waitForDownload(spy, id, 1));
    const int port = m_service.port();
    m_service.kill();
    m_relay->setBudget(-1); // what the service sent before it died arrives, then the connection closes

    // After a few attempts the page hears of it; the download keeps its place.
    QJsonObject failed;
    while (failed.isEmpty()) {
        const QList<QJsonObject> more = waitForDownload(spy, id, 1);
        QVERIFY(!more.isEmpty());
        QVERIFY(!isFinal(more.last()));
        if (more.last().value(QLatin1String("state")).toString() == QLatin1String("failed"))
            failed = more.last();
    }
    QCOMPARE(failed.value(QLatin1String("errCode")).toString(), QStringLiteral("NetworkError"));
    QCOMPARE(failed.value(QLatin1String("retrying")).toBool(), true);
    QVERIFY(failed.value(QLatin1String("received")).toInteger() > 0);
    QCOMPARE(entriesOf(m_target->path()), QStringList{QStringLiteral(".zebdocs-%1.part").arg(id)});
    // Every failure from then on is reported with the time of the next attempt; wait for a
    // back-off long enough to tell the service's return from the back-off's end.
    while (msUntilRetry(failed) < 6000) {
        const QList<QJsonObject> more = waitForDownload(spy, id, 1);
        QVERIFY(!more.isEmpty());
        QCOMPARE(more.last().value(QLatin1String("state")).toString(), QStringLiteral("failed"));
        failed = more.last();
        // The time named must still lie ahead when the state arrives; a page could not show a
        // countdown to a moment in the past.
        QVERIFY2(msUntilRetry(failed) > 0, QJsonDocument(failed).toJson(QJsonDocument::Compact).constData());
    }

    QString why;
    QVERIFY2(m_service.start(why, port), qPrintable(why));
    QElapsedTimer back;
    back.start();
    // Measured after the service is up again, so it is the part of the pause that is really left
    // at that moment.
    const qint64 untilRetry = msUntilRetry(failed);
    const QList<QJsonObject> resumed = waitForDownload(spy, id, 1);
    const qint64 resumedAfter = back.elapsed();
    QVERIFY(!resumed.isEmpty());
    QVERIFY(!isFinal(resumed.last()) ||
            resumed.last().value(QLatin1String("state")) == QLatin1String("done"));
    qInfo("download went on %lld ms after the service came back (the back-off had %lld ms to go)",
          resumedAfter, untilRetry);
    // Both limits have to hold. With 5500 ms to go, the download must go on within 3000 ms; with
    // 4000 ms to go, within 2000 ms. The distance to the end of the pause proves that the
    // service's return was noticed and that the pause did not just run out.
    QVERIFY2(resumedAfter < 3000 && resumedAfter < untilRetry - 2000,
             qPrintable(QString::number(resumedAfter)));
    // If the first state after the return was already the final one, there is nothing more to wait
    // for, and another call would only sit out its 30 seconds.
    verifyLargeDone(resumed.last().value(QLatin1String("state")) == QLatin1String("done")
                        ? resumed
                        : waitForDownload(spy, id));
}

// The upload side of serviceGoneAndBack(). It also checks what a page would show: the bytes sent
// must not drop to 0 once some were reported, and the failure carries a readable message besides
// its code.
void TestDkCoreTransfer::uploadWhileTheServiceIsGoneAndBack() {
    QTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("断线续传.bin"));
    const QByteArray content = writePattern(path, 24 * 1024 * 1024);
    QVERIFY(!content.isEmpty());
    const QString uploads = m_service.dataDir() + QStringLiteral("/uploads");
    QSignalSpy spy(&m_receiver, &DkTestReceiver::upload);
    QSignalSpy held(m_relay.get(), &ZebTestRelay::requestHeld);
    m_relay->setRequestBudget(6 * 1024 * 1024);
    core().uploadFile(QStringLiteral("1"), QStringLiteral("0"), QString(), path, false);
    QVERIFY(held.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(partialBytesOf(uploads) > 0, 20000);
    const int port = m_service.port();
    m_service.kill();
    m_relay->setRequestBudget(-1);

    // What the page sees while the service is gone: the bytes kept, a code and a sentence.
    QList<QJsonObject> states;
    QJsonObject failed;
    // Goes on until a failure names a retry at least 6 seconds away. Progress states in between
    // are accepted and collected for the check below.
    while (failed.isEmpty() || msUntilRetry(failed) < 6000) {
        const QList<QJsonObject> more = waitForUpload(spy, path, 1);
        QVERIFY(!more.isEmpty());
        QVERIFY(!isFinal(more.last()));
        states.append(more.last());
        if (more.last().value(QLatin1String("state")).toString() == QLatin1String("failed"))
            failed = more.last();
    }
    QCOMPARE(failed.value(QLatin1String("retrying")).toBool(), true);
    QCOMPARE(failed.value(QLatin1String("errCode")).toString(), QStringLiteral("NetworkError"));
    const QString message = failed.value(QLatin1String("errMsg")).toString();
    // The message is meant for people, so it must not just repeat the code.
    QVERIFY2(!message.isEmpty() && !message.contains(QLatin1String("NetworkError")), qPrintable(message));
    QVERIFY2(failed.value(QLatin1String("sent")).toInteger() > 0, QJsonDocument(failed).toJson().constData());
    // Turns true at the first state with bytes sent, and from then on 0 is an error. The values 0,
    // 0, 4194304 pass; 0, 4194304, 0 fail at the third.
    bool moved = false;
    for (const QJsonObject& state : std::as_const(states)) {
        const qint64 sent = state.value(QLatin1String("sent")).toInteger();
        QVERIFY2(!moved || sent > 0, QJsonDocument(state).toJson(QJsonDocument::Compact).constData());
        moved = moved || sent > 0;
    }

    QString why;
    QVERIFY2(m_service.start(why, port), qPrintable(why));
    QElapsedTimer back;
    back.start();
    const qint64 untilRetry = msUntilRetry(failed);
    const QList<QJsonObject> resumed = waitForUpload(spy, path, 1);
    const qint64 resumedAfter = back.elapsed();
    QVERIFY(!resumed.isEmpty());
    qInfo("upload went on %lld ms after the service came back (the back-off had %lld ms to go)", resumedAfter,
          untilRetry);
    QVERIFY2(resumedAfter < 3000 && resumedAfter < untilRetry - 2000,
             qPrintable(QString::number(resumedAfter)));
    const QList<QJsonObject> rest = waitForUpload(spy, path);
    QVERIFY(!rest.isEmpty());
    QCOMPARE(rest.last().value(QLatin1String("state")).toString(), QStringLiteral("done"));
    for (const QJsonObject& state : rest) // no (0, 0) at the end of a PUT taken for progress
        QVERIFY2(state.value(QLatin1String("sent")).toInteger() > 0,
                 QJsonDocument(state).toJson(QJsonDocument::Compact).constData());
    // The final proof that the parts sent before and after the outage were joined correctly.
    const QJsonObject stored = item(QStringLiteral("断线续传.bin"));
    QCOMPARE(stored.value(QLatin1String("sha256")).toString().toLatin1(),
             QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// Runs the tests with a core application and no window system. Its event loop is what delivers the
// signals that the spies wait for.
QTEST_GUILESS_MAIN(TestDkCoreTransfer)
#include "tst_dkcoretransfer.moc"
