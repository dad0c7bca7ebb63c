// The service under faults: a full disk, a crash in the middle of an upload, numbers out of
// range, hostile request heads and connection floods. Each test starts its own service.

#include "serviceprocess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <sys/statvfs.h>

namespace {

QList<QPair<QByteArray, QByteArray>> auth(const QString& session) {
    return {{"X-Zeb-Session", session.toLatin1()}};
}

QByteArray pattern(qint64 size, quint32 seed) {
    QByteArray out(int(size), Qt::Uninitialized);
    quint32 x = seed | 1;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[int(i)] = char(x);
    }
    return out;
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

/** A small tmpfs mounted for one test (needs the right to mount; unmounted at the end). */
class SmallDisk final {
public:
    bool mount(const QString& size) {
        if (!m_dir.isValid())
            return false;
        const int rc =
            QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", m_dir.path()});
        m_mounted = rc == 0;
        return m_mounted;
    }
    ~SmallDisk() {
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_dir.path()});
    }
    QString path() const { return m_dir.path(); }

    /** Fills the disk with files of 16 KiB until a write fails. */
    int fill() {
        QDir(path()).mkpath("filler");
        int n = 0;
        const QByteArray chunk(16 * 1024, 'f');
        for (;; ++n) {
            QFile f(QStringLiteral("%1/filler/%2").arg(path()).arg(n));
            if (!f.open(QIODevice::WriteOnly) || f.write(chunk) != chunk.size() || !f.flush()) {
                f.close();
                f.remove();
                return n;
            }
        }
    }
    void freeOne(int index) { QFile::remove(QStringLiteral("%1/filler/%2").arg(path()).arg(index)); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

class TestServiceFaults final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusesNumbersOutOfRange_data();
    void refusesNumbersOutOfRange();
    void nothingAcknowledgedOnAFullDisk();
    void aSeedWithoutRoomLeavesNothing();
    void resumesFromTheDurableOffsetAfterAKill();
    void cancelsAnUploadWhileAPutWritesIt();
    void refusesHostileHeads_data();
    void refusesHostileHeads();
    void idleAndSlowConnectionsShutNobodyOut();
    void cutsAHeadThatNeverEnds();

private:
    ServiceProcess m_service; // a seeded service for the tests that need no service of their own
    QString m_session;
};

void TestServiceFaults::initTestCase() {
    QVERIFY(m_service.start());
    m_session = m_service.signInWithIdentity(2, "wx-li");
    QVERIFY(!m_session.isEmpty());
}

// ---- numbers

void TestServiceFaults::refusesNumbersOutOfRange_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("fsize 1e300") << "/api/v1/uploads"
                                 << QByteArray(
                                        R"({"groupid":"2","parentid":"0","fname":"a.bin","fsize":1e300})")
                                 << 400 << "BadRequest";
    QTest::newRow("fsize -1e300") << "/api/v1/uploads"
                                  << QByteArray(
                                         R"({"groupid":"2","parentid":"0","fname":"a.bin","fsize":-1e300})")
                                  << 400 << "BadRequest";
    QTest::newRow("fsize 2^63")
        << "/api/v1/uploads"
        << QByteArray(R"({"groupid":"2","parentid":"0","fname":"a.bin","fsize":9223372036854775808})") << 400
        << "BadRequest";
    QTest::newRow("fsize fraction") << "/api/v1/uploads"
                                    << QByteArray(
                                           R"({"groupid":"2","parentid":"0","fname":"a.bin","fsize":2.5})")
                                    << 400 << "BadRequest";
    QTest::newRow("groupid 1e20") << "/api/v1/uploads"
                                  << QByteArray(
                                         R"({"groupid":1e20,"parentid":"0","fname":"a.bin","fsize":4})")
                                  << 400 << "BadRequest";
    QTest::newRow("parentid -1e19") << "/api/v1/folders"
                                    << QByteArray(R"({"groupid":2,"parentid":-1e19,"name":"x"})") << 400
                                    << "BadRequest";
    QTest::newRow("userid 1e300") << "/api/v1/auth/twice-verify"
                                  << QByteArray(R"({"ssid":"nothing","userid":1e300})") << 400
                                  << "InvalidSsid";
}

void TestServiceFaults::refusesNumbersOutOfRange() {
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    const ServiceReply r = m_service.call("POST", path, body, auth(m_session));
    QCOMPARE(r.status, status);
    QCOMPARE(r.errCode, code);
    QCOMPARE(m_service.get("/robots.txt").status, 200);
}

// ---- full disk

void TestServiceFaults::nothingAcknowledgedOnAFullDisk() {
    SmallDisk disk;
    if (!disk.mount("4m"))
        QSKIP("cannot mount a small tmpfs here (needs the right to mount)");
    ServiceProcess service;
    service.setDataDir(disk.path() + "/data");
    QVERIFY(service.start({"--sign-in-limit", "0"}));
    const QString ssid = service.ssidFor(2, "wx-full");
    const ServiceReply registered = service.post("/api/v1/session/register", {{"ssid", ssid}});
    QCOMPARE(registered.status, 200);
    const QString session = registered.data.value("sessionId").toString();
    const QString group = service.get("/api/v1/groups", session)
                              .data.value("groups")
                              .toArray()
                              .at(0)
                              .toObject()
                              .value("groupid")
                              .toString();
    const QString blobs = service.dataDir() + "/blobs";
    const int avatarBlobs = int(entries(blobs).size());

    const int fillers = disk.fill();
    QVERIFY(fillers > 10);
    // Free a little space before each round, so that some writes fail on the part file, some in
    // the database's commit and some succeed. Whatever was acknowledged must really be there.
    int refused = 0, stored = 0, signInsRefused = 0, signIns = 0;
    QStringList storedNames;
    for (int round = 0, freed = 0; round < 40 && freed < fillers; ++round) {
        for (int i = 0; i < (round < 20 ? 1 : 6) && freed < fillers; ++i)
            disk.freeOne(fillers - 1 - freed++);
        const QString name = QStringLiteral("满%1.bin").arg(round);
        const QByteArray content = pattern(6000 + round, quint32(round + 1));
        const ServiceReply start = service.post(
            "/api/v1/uploads",
            {{"groupid", group}, {"parentid", "0"}, {"fname", name}, {"fsize", content.size()}}, session);
        bool done = false;
        ServiceReply put;
        if (start.status == 201) {
            const QString id = start.data.value("uploadId").toString();
            put = service.call("PUT", "/api/v1/uploads/" + id + "?offset=0", content, auth(session));
            done = put.status == 200 && put.data.value("done").toBool();
            if (!done) {
                QVERIFY2(put.status == 507 || put.status == 500, put.body.left(200));
                QCOMPARE(put.errCode, QString("unKnownError"));
            }
        } else {
            QVERIFY2(start.status == 507 || start.status == 500, start.body.left(200));
            QCOMPARE(start.errCode, QString("unKnownError"));
        }
        if (done) {
            ++stored;
            const QString fileId = put.data.value("item").toObject().value("id").toString();
            storedNames << put.data.value("item").toObject().value("fname").toString();
            QCOMPARE(service.get("/api/v1/files/" + fileId + "/content", session).body, content);
        } else {
            ++refused;
        }

        // A sign-in answered 200 gives a session that works.
        const ServiceReply idLogin =
            service.post("/api/v1/web/identity-login", {{"type", 2}, {"identity", "wx-full"}});
        if (idLogin.status != 200) {
            QVERIFY2(idLogin.status == 507 || idLogin.status == 500, idLogin.body.left(200));
            ++signInsRefused;
            continue;
        }
        const ServiceReply login =
            service.post("/api/v1/session/ssid", {{"ssid", idLogin.data.value("ssid")}});
        if (login.status == 200) {
            ++signIns;
            QCOMPARE(service.get("/api/v1/session", login.data.value("sessionId").toString()).status, 200);
        } else {
            QVERIFY2(login.status == 507 || login.status == 500, login.body.left(200));
            ++signInsRefused;
        }
    }
    QVERIFY2(refused > 0 && signInsRefused > 0, "the disk never filled up");
    QVERIFY2(stored > 0 && signIns > 0, "the disk never had room again");
    // Every stored upload is listed, nothing else is, and no blob is left without a file entry.
    QStringList listed;
    for (const QJsonValue& v :
         service.get("/api/v1/files?groupid=" + group + "&parentid=0", session).data.value("items").toArray())
        listed << v.toObject().value("fname").toString();
    listed.sort();
    storedNames.sort();
    QCOMPARE(listed, storedNames);
    QCOMPARE(int(entries(blobs).size()), avatarBlobs + stored);
    qInfo("full disk: %d uploads stored, %d refused; %d sign-ins, %d refused", stored, refused, signIns,
          signInsRefused);
    QCOMPARE(service.stop(), 0);
}

void TestServiceFaults::aSeedWithoutRoomLeavesNothing() {
    SmallDisk disk;
    if (!disk.mount("4m"))
        QSKIP("cannot mount a small tmpfs here (needs the right to mount)");
    // The small demo documents fit, their 64 MiB one does not.
    const QString data = disk.path() + "/data";
    QProcess seeding;
    seeding.start(ServiceProcess::executable(), {"--listen", "127.0.0.1:0", "--data", data, "--seed"});
    QVERIFY(seeding.waitForFinished(60000));
    QCOMPARE(seeding.exitStatus(), QProcess::NormalExit);
    QCOMPARE(seeding.exitCode(), 1);
    const QByteArray message = seeding.readAllStandardError();
    QVERIFY2(message.contains("cannot write the large demo document"), message);
    QVERIFY(seeding.readAllStandardOutput().isEmpty()); // it never listened
    QCOMPARE(entries(data + "/blobs"), QStringList());

    // The database holds no demo user: the service starts on it as an empty one.
    ServiceProcess service;
    service.setDataDir(data);
    QVERIFY(service.start({}));
    QCOMPARE(service.post("/api/v1/auth/verify", {{"ssid", service.ssidFor(2, "wx-li")}}).errCode,
             QString("needRigister"));
    QCOMPARE(service.stop(), 0);
}

// ---- crash in the middle of an upload

void TestServiceFaults::resumesFromTheDurableOffsetAfterAKill() {
    ServiceProcess service;
    QVERIFY(service.start({"--seed"}));
    const QString session = service.signInWithIdentity(2, "wx-li");
    const QByteArray content = pattern(48 << 20, 7);
    const ServiceReply start = service.post(
        "/api/v1/uploads",
        {{"groupid", "2"}, {"parentid", "0"}, {"fname", "断点.bin"}, {"fsize", content.size()}}, session);
    QCOMPARE(start.status, 201);
    const QString id = start.data.value("uploadId").toString();
    const QString part = service.dataDir() + "/uploads/" + id + ".part";

    // Half of the body goes out on one PUT; the service is killed while it is still waiting for the rest.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(service.port()));
    QVERIFY(socket.waitForConnected(10000));
    socket.write("PUT /api/v1/uploads/" + id.toLatin1() + "?offset=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                 "X-Zeb-Session: " + session.toLatin1() +
                 "\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\n\r\n");
    const qint64 half = content.size() / 2;
    for (qint64 sent = 0; sent < half; sent += 1 << 20) {
        socket.write(content.constData() + sent, std::min<qint64>(1 << 20, half - sent));
        while (socket.bytesToWrite() > 0)
            QVERIFY(socket.waitForBytesWritten(10000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() >= half, 30000);
    service.kill();
    socket.abort();

    QVERIFY(service.start({}));
    const ServiceReply state = service.get("/api/v1/uploads/" + id, session);
    QCOMPARE(state.status, 200);
    const qint64 received = qint64(state.data.value("received").toDouble());
    QCOMPARE(received, QFileInfo(part).size());
    QVERIFY2(received >= half, QByteArray::number(received));
    const ServiceReply rest =
        service.call("PUT", "/api/v1/uploads/" + id + "?offset=" + QString::number(received),
                     content.mid(int(received)), auth(session));
    QCOMPARE(rest.status, 200);
    QVERIFY(rest.data.value("done").toBool());
    const QJsonObject item = rest.data.value("item").toObject();
    QCOMPARE(item.value("sha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(service.get("/api/v1/files/" + item.value("id").toString() + "/content", session).body, content);
}

void TestServiceFaults::cancelsAnUploadWhileAPutWritesIt() {
    const QByteArray content = pattern(8 << 20, 11);
    const ServiceReply start = m_service.post(
        "/api/v1/uploads",
        {{"groupid", "2"}, {"parentid", "0"}, {"fname", "半途.bin"}, {"fsize", content.size()}}, m_session);
    const QString id = start.data.value("uploadId").toString();
    const QString part = m_service.dataDir() + "/uploads/" + id + ".part";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_service.port()));
    QVERIFY(socket.waitForConnected(10000));
    socket.write("PUT /api/v1/uploads/" + id.toLatin1() +
                 "?offset=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zeb-Session: " + m_session.toLatin1() +
                 "\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\n\r\n" +
                 content.left(1 << 20));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() >= (1 << 20), 20000);
    // The client gave up on the PUT (still open) and cancels: the upload is gone at once.
    const ServiceReply cancel =
        m_service.call("DELETE", "/api/v1/uploads/" + id, QByteArray(), auth(m_session));
    QCOMPARE(cancel.status, 200);
    QVERIFY(!QFileInfo::exists(part));
    QCOMPARE(m_service.get("/api/v1/uploads/" + id, m_session).errCode, QString("NotFound"));
    // The rest of the body changes nothing: the PUT is refused, no file appears.
    socket.write(content.mid(1 << 20, 1 << 20));
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n") ||
                                 socket.state() != QAbstractSocket::ConnectedState,
                             20000);
    if (!answer.isEmpty())
        QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.left(80));
    QVERIFY(!QFileInfo::exists(part));
    for (const QJsonValue& v :
         m_service.get("/api/v1/files?groupid=2&parentid=0", m_session).data.value("items").toArray())
        QVERIFY(v.toObject().value("fname").toString() != "半途.bin");
}

// ---- request heads and connections

void TestServiceFaults::refusesHostileHeads_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("answer"); // start of the status line; empty: closed without one
    QTest::addColumn<bool>("closes");
    QTest::newRow("no request line") << QByteArray("NONSENSE\r\n\r\n") << QByteArray("HTTP/1.1 400") << true;
    QTest::newRow("no Host") << QByteArray("GET /robots.txt HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 400")
                             << true;
    QTest::newRow("space before colon")
        << QByteArray("GET /robots.txt HTTP/1.1\r\nHost : x\r\n\r\n") << QByteArray("HTTP/1.1 400") << true;
    QTest::newRow("control character in the method")
        << QByteArray("G\x01T /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("HTTP/1.1 400") << true;
    QTest::newRow("two lengths") << QByteArray(
                                        "POST /api/v1/auth/verify HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                        "2\r\nContent-Length: 3\r\n\r\n{}")
                                 << QByteArray("HTTP/1.1 400") << true;
    QTest::newRow("chunked body") << QByteArray("POST /api/v1/auth/verify HTTP/1.1\r\nHost: x\r\n"
                                                "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                  << QByteArray("HTTP/1.1 411") << true;
    QTest::newRow("head over 32 KiB")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(40000, 'x') + "\r\n\r\n")
        << QByteArray("HTTP/1.1 431") << true;
    QTest::newRow("head over 200 KiB")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(200000, 'x') + "\r\n\r\n")
        << QByteArray("HTTP/1.1 431") << true;
    QTest::newRow("other protocol") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n")
                                    << QByteArray("HTTP/1.1 505") << true;
    // Bare line feeds are line ends the library accepts: answered at once, not left hanging.
    QTest::newRow("LF line ends") << QByteArray("GET /robots.txt HTTP/1.1\nHost: x\nConnection: close\n\n")
                                  << QByteArray("HTTP/1.1 200") << true;
    QTest::newRow("HTTP/1.0") << QByteArray("GET /robots.txt HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 200")
                              << true;
}

void TestServiceFaults::refusesHostileHeads() {
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_service.port()));
    QVERIFY(socket.waitForConnected(10000));
    socket.write(raw);
    QElapsedTimer timer;
    timer.start();
    QByteArray got;
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
        socket.waitForReadyRead(500);
        got += socket.readAll();
    }
    got += socket.readAll();
    if (closes)
        QVERIFY2(socket.state() != QAbstractSocket::ConnectedState, "the connection stayed open");
    if (answer.isEmpty())
        QCOMPARE(got, QByteArray());
    else
        QVERIFY2(got.startsWith(answer), got.left(80));
    QCOMPARE(m_service.get("/robots.txt").status, 200);
}

void TestServiceFaults::idleAndSlowConnectionsShutNobodyOut() {
    ServiceProcess service;
    QVERIFY(service.start({}));
    // Connections from another loopback address than the one rawRequest() and get() come from.
    const auto openMany = [&](int n, const QString& from, std::vector<std::unique_ptr<QTcpSocket>>& out) {
        const size_t first = out.size();
        for (int i = 0; i < n; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            if (!s->bind(QHostAddress(from), 0))
                return false;
            s->connectToHost(QHostAddress::LocalHost, quint16(service.port()));
            out.push_back(std::move(s));
        }
        for (size_t i = first; i < out.size(); ++i) {
            if (!out[i]->waitForConnected(10000))
                return false;
        }
        return true;
    };
    // One peer holds far more idle and half-sent connections than it may: everybody else is
    // still served at once, and the peer's connections beyond its limit are cut within seconds.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    QVERIFY(openMany(300, "127.0.0.2", idle));
    for (size_t i = 0; i < idle.size(); i += 2)
        idle[i]->write("GET /robots.txt HTTP/1.1\r\nHo"); // a head that stops in the middle
    for (auto& s : idle)
        s->flush();
    QVERIFY(service.rawRequest("GET /robots.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                .startsWith("HTTP/1.1 200"));
    QCOMPARE(service.get("/robots.txt").status, 200);
    const auto stillOpen = [&] {
        int open = 0;
        for (auto& s : idle) {
            s->waitForReadyRead(0);
            open += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        }
        return open;
    };
    QTRY_COMPARE_WITH_TIMEOUT(stillOpen(), 32, 10000);
    // A connection of that peer beyond its limit that sends a whole head is told why.
    std::vector<std::unique_ptr<QTcpSocket>> extra;
    QVERIFY(openMany(1, "127.0.0.2", extra));
    extra[0]->write("GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray refused;
    QTRY_VERIFY_WITH_TIMEOUT((refused += extra[0]->readAll()).contains("\r\n\r\n"), 10000);
    QVERIFY2(refused.startsWith("HTTP/1.1 429"), refused.left(80));
    idle.clear();
    extra.clear();

    // Beyond the connection limit of all peers together a client reads a 503 answer, not a reset.
    std::vector<std::unique_ptr<QTcpSocket>> many;
    for (int peer = 0; peer < 35; ++peer)
        QVERIFY(openMany(30, QStringLiteral("127.0.1.%1").arg(peer + 1), many));
    QTRY_VERIFY_WITH_TIMEOUT(
        service.rawRequest("GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n").startsWith("HTTP/1.1 503"), 10000);
    const QByteArray busy = service.rawRequest("GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY2(busy.startsWith("HTTP/1.1 503"), busy.left(80));
    QVERIFY(busy.contains("\"errCode\":\"unKnownError\""));
    many.clear();
    QTRY_VERIFY_WITH_TIMEOUT(
        service.rawRequest("GET /robots.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            .startsWith("HTTP/1.1 200"),
        20000);
    QCOMPARE(service.stop(), 0);
}

void TestServiceFaults::cutsAHeadThatNeverEnds() {
    // One byte a second keeps any idle time-out from firing; the head deadline still ends it.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, quint16(m_service.port()));
    QVERIFY(slow.waitForConnected(10000));
    const QByteArray head = "GET /robots.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + QByteArray(100, 'a');
    int sent = 0;
    QTimer trickle;
    connect(&trickle, &QTimer::timeout, this, [&] {
        if (sent < head.size() && slow.state() == QAbstractSocket::ConnectedState)
            slow.write(head.mid(sent++, 1));
    });
    trickle.start(1000);
    QElapsedTimer timer;
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(slow.state() != QAbstractSocket::ConnectedState, 40000);
    QVERIFY2(timer.elapsed() >= 10000, QByteArray::number(timer.elapsed()));
    QVERIFY(sent < head.size());
}

QTEST_GUILESS_MAIN(TestServiceFaults)
#include "tst_servicefaults.moc"
