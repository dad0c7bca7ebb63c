// The transfer queue across processes: a client process (dktransferclient) is killed in the
// middle of a transfer and a new process of the same user continues it; another user's
// process leaves it alone. The service is real; a relay in this process holds its answers
// (or the client's requests) back so that the kill lands mid-transfer every time.

#include "dktestservice.h"
#include "zebtestfiles.h"
#include "zebtestrelay.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

using StatePredicate = std::function<bool(const QString& kind, const QJsonObject& state)>;

QStringList entriesOf(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString queuePath(const QString& userId) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZEBDocs/users/%1/transfers.json").arg(userId);
}

QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

/** One client process and the states it printed. */
class DkClientProcess final {
public:
    bool start(const QStringList& args) {
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/dktransferclient"));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(20000);
    }

    /** Reads states until one satisfies pred; false when the process ended or went quiet first.
     *  Waits in the event loop: the relay of this process must keep working meanwhile. */
    bool waitFor(const StatePredicate& pred, int timeoutMs = 60000) {
        QSignalSpy output(&m_process, &QProcess::readyReadStandardOutput);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                const int space = line.indexOf(QLatin1Char(' '));
                if (space < 0)
                    continue;
                const QString kind = line.left(space);
                const QJsonObject state = QJsonDocument::fromJson(line.mid(space + 1).toUtf8()).object();
                states.append({kind, state});
                if (pred(kind, state))
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            output.clear();
            if (!output.wait(timeoutMs) && !m_process.canReadLine())
                return false;
        }
    }

    /** Waits for the process to end by itself with status 0, reading what it printed. */
    bool waitForEnd(int timeoutMs = 60000) {
        const auto never = [](const QString&, const QJsonObject&) { return false; };
        const QDeadlineTimer deadline(timeoutMs);
        while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            waitFor(never, 500);
        waitFor(never, 0); // what is left in the pipe
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

    void kill() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    QList<QPair<QString, QJsonObject>> states;

private:
    QProcess m_process;
};

} // namespace

class TestDkCoreTransferQueue final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void killedDownloadContinues_data();
    void killedDownloadContinues();
    void killedUploadContinuesFromAcceptedOffset_data();
    void killedUploadContinuesFromAcceptedOffset();

private:
    QString sessionOf(const QString& identity, int type);
    // The service limits sign-ins per identity (10 a minute): the test's own look-ups use
    // one session per user, and the uploads run as a second user.
    QString m_zhang; // user 1, group 1: downloads
    QString m_li;    // user 2, group 2: uploads, and the other user of the downloads
    QJsonObject item(const QString& sessionId, const QString& name,
                     const QString& parentId = QStringLiteral("0"));

    DkTestService m_service;
    std::unique_ptr<ZebTestRelay> m_relay;
    QTemporaryDir m_config;
    std::unique_ptr<QTemporaryDir> m_target;
    QJsonObject m_large;
};

void TestDkCoreTransferQueue::initTestCase() {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dkcore-test-bus");
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    m_relay = std::make_unique<ZebTestRelay>(m_service.port());
    QVERIFY(m_relay->listen());
    const QString ini = m_config.filePath(QStringLiteral("zebdocs.ini"));
    QVERIFY(
        m_service.useAsClientSettings(ini, m_relay->origin())); // the client processes inherit ZEBDOCS_CONFIG
    m_zhang = sessionOf(QStringLiteral("qq-zhang"), 1);
    m_li = sessionOf(QStringLiteral("wx-li"), 2);
    QVERIFY(!m_zhang.isEmpty() && !m_li.isEmpty());
    m_large = item(m_zhang, QStringLiteral("安装镜像.iso"));
    QVERIFY(m_large.value(QLatin1String("fsize")).toInteger() > 50 * 1024 * 1024);
}

void TestDkCoreTransferQueue::init() {
    m_target = std::make_unique<QTemporaryDir>();
    QVERIFY(m_target->isValid());
    m_relay->setBudget(-1);
    m_relay->setRequestBudget(-1);
    m_relay->resetCounts();
}

void TestDkCoreTransferQueue::cleanup() {
    m_relay->setBudget(-1);
    m_relay->setRequestBudget(-1);
}

QString TestDkCoreTransferQueue::sessionOf(const QString& identity, int type) {
    const DkTestReply reply =
        m_service.call("POST", QStringLiteral("/api/v1/session/ssid"),
                       QJsonObject{{QStringLiteral("ssid"), m_service.ssidFor(type, identity)}});
    return reply.data.value(QLatin1String("sessionId")).toString();
}

QJsonObject TestDkCoreTransferQueue::item(const QString& sessionId, const QString& name,
                                          const QString& parentId) {
    const QString group = sessionId == m_li ? QStringLiteral("2") : QStringLiteral("1");
    const DkTestReply files = m_service.call(
        "GET", QStringLiteral("/api/v1/files?groupid=%1&parentid=%2").arg(group, parentId), {}, sessionId);
    for (const QJsonValue& value : files.data.value(QLatin1String("items")).toArray()) {
        if (value.toObject().value(QLatin1String("fname")).toString() == name)
            return value.toObject();
    }
    return {};
}

void TestDkCoreTransferQueue::killedDownloadContinues_data() {
    QTest::addColumn<bool>("fileChanged"); // the service's file is not the one the partial bytes came from
    QTest::addColumn<bool>("otherUserFirst");
    QTest::newRow("same file: continued by Range") << false << true;
    QTest::newRow("file changed: started over") << true << false;
}

void TestDkCoreTransferQueue::killedDownloadContinues() {
    QFETCH(bool, fileChanged);
    QFETCH(bool, otherUserFirst);
    const QString id = m_large.value(QLatin1String("id")).toString();
    const qint64 size = m_large.value(QLatin1String("fsize")).toInteger();
    const QString record = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("fileId"), id},
                                  {QStringLiteral("groupId"), QStringLiteral("1")},
                                  {QStringLiteral("fileName"), QStringLiteral("安装镜像.iso")},
                                  {QStringLiteral("fileSize"), size}})
            .toJson(QJsonDocument::Compact));

    // First process: killed while the relay holds the rest of the file back.
    m_relay->setBudget(4 * 1024 * 1024);
    DkClientProcess first;
    QVERIFY(first.start({QStringLiteral("--ssid"), m_service.ssidFor(1, QStringLiteral("qq-zhang")),
                         QStringLiteral("--download"), record, QStringLiteral("--dir"), m_target->path()}));
    QVERIFY(first.waitFor([](const QString& kind, const QJsonObject& state) {
        return kind == QLatin1String("download") && state.value(QLatin1String("received")).toInteger() > 0;
    }));
    const QString transferId = first.states.last().second.value(QLatin1String("transferId")).toString();
    QVERIFY(!transferId.isEmpty());
    first.kill();

    const QString partial = QDir(m_target->path()).filePath(QStringLiteral(".zebdocs-%1.part").arg(id));
    QCOMPARE(entriesOf(m_target->path()), QStringList{QFileInfo(partial).fileName()});
    const qint64 kept = QFileInfo(partial).size();
    QVERIFY(kept > 0 && kept < size);
    const QJsonObject queue = readJson(queuePath(QStringLiteral("1")));
    QCOMPARE(queue.value(QLatin1String("transfers")).toArray().size(), 1);
    m_relay->setBudget(-1);
    m_relay->resetCounts();

    if (otherUserFirst) {
        // Another user's process: it neither continues nor touches the first user's download.
        DkClientProcess other;
        QVERIFY(other.start({QStringLiteral("--ssid"), m_service.ssidFor(2, QStringLiteral("wx-li")),
                             QStringLiteral("--linger"), QStringLiteral("2000")}));
        QVERIFY(other.waitForEnd());
        QCOMPARE(other.states.size(), 0);
        QCOMPARE(QFileInfo(partial).size(), kept);
        QVERIFY(!QFileInfo::exists(queuePath(QStringLiteral("2"))));
        QCOMPARE(m_relay->requests(), 0);
    }
    if (fileChanged) {
        // The stored validator no longer names the service's content, and the partial bytes
        // are not the file's: continuing them would give a wrong file.
        QJsonObject changed = queue;
        QJsonArray transfers = changed.value(QLatin1String("transfers")).toArray();
        QJsonObject entry = transfers.at(0).toObject();
        QVERIFY(entry.contains(QLatin1String("etag")));
        entry.insert(QStringLiteral("etag"), QStringLiteral("\"0\""));
        transfers.replace(0, entry);
        changed.insert(QStringLiteral("transfers"), transfers);
        QFile file(queuePath(QStringLiteral("1")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(changed).toJson());
        file.close();
        QFile bytes(partial);
        QVERIFY(bytes.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bytes.write(QByteArray(kept, 'Z'));
    }

    // A new process of the same user continues it without being asked.
    m_relay->resetCounts();
    DkClientProcess next;
    QVERIFY(next.start({QStringLiteral("--ssid"), m_service.ssidFor(1, QStringLiteral("qq-zhang")),
                        QStringLiteral("--finals"), QStringLiteral("1")}));
    QVERIFY(next.waitForEnd(120000));
    QVERIFY(!next.states.isEmpty());
    const QJsonObject start = next.states.first().second;
    const QJsonObject last = next.states.last().second;
    QCOMPARE(start.value(QLatin1String("state")).toString(), QStringLiteral("start"));
    QCOMPARE(start.value(QLatin1String("transferId")).toString(), transferId);
    QCOMPARE(start.value(QLatin1String("received")).toInteger(), kept);
    QCOMPARE(start.value(QLatin1String("total")).toInteger(), size);
    QCOMPARE(last.value(QLatin1String("state")).toString(), QStringLiteral("done"));
    QCOMPARE(last.value(QLatin1String("transferId")).toString(), transferId);
    const QString saved = QDir(m_target->path()).filePath(QStringLiteral("安装镜像.iso"));
    QCOMPARE(sha256Of(saved), m_large.value(QLatin1String("sha256")).toString().toLatin1());
    QCOMPARE(entriesOf(m_target->path()), QStringList{QStringLiteral("安装镜像.iso")});
    QVERIFY(!QFileInfo::exists(queuePath(QStringLiteral("1"))));
    if (fileChanged)
        QVERIFY2(m_relay->answerBytes() >= size, qPrintable(QString::number(m_relay->answerBytes())));
    else
        QVERIFY2(m_relay->answerBytes() < size - kept + 64 * 1024,
                 qPrintable(QString::number(m_relay->answerBytes())));
}

void TestDkCoreTransferQueue::killedUploadContinuesFromAcceptedOffset_data() {
    QTest::addColumn<bool>("folder"); // a folder whose first file and folders are done before the kill
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

void TestDkCoreTransferQueue::killedUploadContinuesFromAcceptedOffset() {
    QFETCH(bool, folder);
    QTemporaryDir source;
    const QString top = source.filePath(folder ? QStringLiteral("跨进程包") : QStringLiteral("跨进程.bin"));
    const QString big = folder ? top + QStringLiteral("/子目录/大.bin") : top;
    const QString bigName = QFileInfo(big).fileName();
    QVERIFY(QDir().mkpath(QFileInfo(big).path()));
    const qint64 size = 24 * 1024 * 1024;
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        content[i] = char((i * 13 + i / 7919) & 0xff);
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), size);
    }
    if (folder) {
        QFile small(top + QStringLiteral("/子目录/a.txt")); // sent before the large file (by name)
        QVERIFY(small.open(QIODevice::WriteOnly));
        small.write("small and whole");
    }
    const QString uploads = m_service.dataDir() + QStringLiteral("/uploads");
    auto partialOnService = [&] {
        const QFileInfoList parts = QDir(uploads).entryInfoList({QStringLiteral("*.part")}, QDir::Files);
        return parts.isEmpty() ? qint64(-1) : parts.first().size();
    };

    QSignalSpy held(m_relay.get(), &ZebTestRelay::requestHeld);
    m_relay->setRequestBudget(6 * 1024 * 1024);
    DkClientProcess first;
    QStringList args{QStringLiteral("--ssid"),   m_service.ssidFor(2, QStringLiteral("wx-li")),
                     QStringLiteral("--upload"), top,
                     QStringLiteral("--group"),  QStringLiteral("2"),
                     QStringLiteral("--parent"), QStringLiteral("0")};
    if (folder)
        args.append(QStringLiteral("--folder"));
    QVERIFY(first.start(args));
    QVERIFY(held.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(partialOnService() > 0, 20000);
    first.kill();
    const QJsonArray queued =
        readJson(queuePath(QStringLiteral("2"))).value(QLatin1String("transfers")).toArray();
    QCOMPARE(queued.size(), 1);
    QVERIFY(!queued.at(0).toObject().value(QLatin1String("uploadId")).toString().isEmpty());

    m_relay->setRequestBudget(-1);
    m_relay->resetCounts();
    DkClientProcess next;
    QVERIFY(next.start({QStringLiteral("--ssid"), m_service.ssidFor(2, QStringLiteral("wx-li")),
                        QStringLiteral("--finals"), QStringLiteral("1")}));
    QVERIFY(next.waitForEnd(120000));
    QVERIFY(!next.states.isEmpty());
    const QJsonObject last = next.states.last().second;
    QCOMPARE(next.states.last().first, QStringLiteral("upload"));
    QCOMPARE(last.value(QLatin1String("state")).toString(), QStringLiteral("done"));
    QCOMPARE(last.value(QLatin1String("path")).toString(), QDir::cleanPath(top));

    const QString session = m_li;
    QString bigParent = QStringLiteral("0");
    if (folder) {
        // Nothing that was done before the kill was made a second time.
        const QString topId = item(session, QFileInfo(top).fileName()).value(QLatin1String("id")).toString();
        QCOMPARE(last.value(QLatin1String("fileId")).toString(), topId);
        bigParent = item(session, QStringLiteral("子目录"), topId).value(QLatin1String("id")).toString();
        QVERIFY(!bigParent.isEmpty());
        QCOMPARE(item(session, QStringLiteral("a.txt"), bigParent).value(QLatin1String("fsize")).toInteger(),
                 15);
        QVERIFY(item(session, QStringLiteral("a (1).txt"), bigParent).isEmpty());
    }
    const QJsonObject stored = item(session, bigName, bigParent);
    QCOMPARE(stored.value(QLatin1String("fsize")).toInteger(), size);
    QCOMPARE(stored.value(QLatin1String("sha256")).toString().toLatin1(),
             QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    QVERIFY(item(session, QFileInfo(bigName).completeBaseName() + QStringLiteral(" (1).bin"), bigParent)
                .isEmpty());
    QVERIFY(!QFileInfo::exists(queuePath(QStringLiteral("2"))));

    // The new process sent only the rest, from the offset the service had accepted.
    static const QRegularExpression put(QStringLiteral("^PUT /api/v1/uploads/[^?]+\\?offset=(\\d+) "));
    QList<qint64> offsets;
    for (const QByteArray& head : m_relay->requestHeads()) {
        const QRegularExpressionMatch match = put.match(QString::fromLatin1(head));
        if (match.hasMatch())
            offsets.append(match.captured(1).toLongLong());
    }
    QCOMPARE(offsets.size(), 1);
    QVERIFY2(offsets.first() > 0, qPrintable(QString::number(offsets.first())));
}

QTEST_GUILESS_MAIN(TestDkCoreTransferQueue)
#include "tst_dkcoretransferqueue.moc"
