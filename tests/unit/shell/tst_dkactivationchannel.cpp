// The activation channel between a running client and a second start: request lines,
// a real server on the event loop, clients asking from another thread, peers that send
// too much, too little or nothing usable, and a peer of another user.
#include "dkactivationchannel.h"

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Server {
    DkActivationChannel channel;
    QList<DkActivationChannel::Request> received;
    QByteArray answer = "ok test";
    bool listen(const QString& folder) {
        return channel.listen(folder, [this](const DkActivationChannel::Request& request) {
            received.append(request);
            return answer;
        });
    }
};

DkActivationChannel::Request tokens(const QByteArray& xdg, const QByteArray& startup,
                                    const QString& openFile = QString()) {
    DkActivationChannel::Request r;
    r.tokens.xdgActivation = xdg;
    r.tokens.startupId = startup;
    r.openFile = openFile;
    return r;
}

// A raw peer on the test's own thread; answer() runs the event loop while it waits.
struct RawPeer {
    QLocalSocket socket;
    bool connect(const QString& folder) {
        socket.connectToServer(DkActivationChannel::socketPath(folder));
        return socket.waitForConnected(5000);
    }
    QByteArray answer() {
        QByteArray bytes;
        (void)QTest::qWaitFor(
            [&] {
                bytes += socket.readAll();
                return bytes.contains('\n') || socket.state() == QLocalSocket::UnconnectedState;
            },
            10000);
        return bytes + socket.readAll();
    }
};

} // namespace

class TestDkActivationChannel : public QObject {
    Q_OBJECT
private slots:
    void decodeRequest_data();
    void decodeRequest();
    void encodeRequestRoundTrips();
    void handsTokensOver();
    void slowPeerDoesNotHoldOthers();
    void badRequestsAreDropped_data();
    void badRequestsAreDropped();
    void peerOfAnotherUserIsRefused();
    void leftoverSocketFileIsReplaced();
    void nobodyListening();
};

void TestDkActivationChannel::decodeRequest_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QByteArray>("startup");
    QTest::addColumn<QString>("openFile");
    const QByteArray longest(DkActivationTokens::kMaxTokenLength, 'a');
    QTest::newRow("xdg") << QByteArray("activate xdg=kwin-1b2c") << true << QByteArray("kwin-1b2c")
                         << QByteArray() << QString();
    QTest::newRow("startup id with punctuation")
        << QByteArray("activate startup=launcher/|usr|bin|zebdocs/12-0-host_TIME42") << true << QByteArray()
        << QByteArray("launcher/|usr|bin|zebdocs/12-0-host_TIME42") << QString();
    QTest::newRow("both, any order") << QByteArray("activate startup=s1 xdg=x=1") << true << QByteArray("x=1")
                                     << QByteArray("s1") << QString();
    QTest::newRow("longest token") << QByteArray("activate xdg=" + longest) << true << longest << QByteArray()
                                   << QString();
    QTest::newRow("a document") << QByteArray("activate open=123456789012345678") << true << QByteArray()
                                << QByteArray() << QStringLiteral("123456789012345678");
    QTest::newRow("a document with a token") << QByteArray("activate open=7 startup=s_TIME1") << true
                                             << QByteArray() << QByteArray("s_TIME1") << QStringLiteral("7");
    QTest::newRow("document not an id")
        << QByteArray("activate open=7a") << false << QByteArray() << QByteArray() << QString();
    QTest::newRow("document id too long") << QByteArray("activate open=1234567890123456789") << false
                                          << QByteArray() << QByteArray() << QString();
    QTest::newRow("two documents") << QByteArray("activate open=1 open=2") << false << QByteArray()
                                   << QByteArray() << QString();
    QTest::newRow("empty") << QByteArray() << false << QByteArray() << QByteArray() << QString();
    QTest::newRow("no token") << QByteArray("activate") << false << QByteArray() << QByteArray() << QString();
    QTest::newRow("other verb") << QByteArray("quit xdg=a") << false << QByteArray() << QByteArray()
                                << QString();
    QTest::newRow("unknown field") << QByteArray("activate path=/tmp") << false << QByteArray()
                                   << QByteArray() << QString();
    QTest::newRow("field twice") << QByteArray("activate xdg=a xdg=b") << false << QByteArray()
                                 << QByteArray() << QString();
    QTest::newRow("empty token") << QByteArray("activate xdg=") << false << QByteArray() << QByteArray()
                                 << QString();
    QTest::newRow("no value") << QByteArray("activate xdg") << false << QByteArray() << QByteArray()
                              << QString();
    QTest::newRow("two blanks") << QByteArray("activate  xdg=a") << false << QByteArray() << QByteArray()
                                << QString();
    QTest::newRow("control character") << QByteArray("activate xdg=a\x01"
                                                     "b")
                                       << false << QByteArray() << QByteArray() << QString();
    QTest::newRow("carriage return") << QByteArray("activate xdg=ab\r") << false << QByteArray()
                                     << QByteArray() << QString();
    QTest::newRow("not ASCII") << QByteArray("activate xdg=\xc3\xa4") << false << QByteArray() << QByteArray()
                               << QString();
    QTest::newRow("token too long") << QByteArray("activate xdg=" + longest + 'a') << false << QByteArray()
                                    << QByteArray() << QString();
}

void TestDkActivationChannel::decodeRequest() {
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    DkActivationChannel::Request decoded = tokens("stale", "stale", "1");
    QString why;
    QCOMPARE(DkActivationChannel::decodeRequest(line, decoded, &why), valid);
    QCOMPARE(why.isEmpty(), valid);
    if (valid) {
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, startup);
        QFETCH(QString, openFile);
        QCOMPARE(decoded.tokens.xdgActivation, xdg);
        QCOMPARE(decoded.tokens.startupId, startup);
        QCOMPARE(decoded.openFile, openFile);
    }
}

void TestDkActivationChannel::encodeRequestRoundTrips() {
    const DkActivationChannel::Request all = tokens("x-1", "s_TIME7", "42");
    const QByteArray line = DkActivationChannel::encodeRequest(all);
    QVERIFY(line.endsWith('\n'));
    DkActivationChannel::Request decoded;
    QVERIFY(DkActivationChannel::decodeRequest(line.chopped(1), decoded));
    QCOMPARE(decoded.tokens.xdgActivation, all.tokens.xdgActivation);
    QCOMPARE(decoded.tokens.startupId, all.tokens.startupId);
    QCOMPARE(decoded.openFile, all.openFile);
    // A document alone is a request; a document id that is not one is left out.
    QCOMPARE(DkActivationChannel::encodeRequest(tokens({}, {}, "9")), QByteArray("activate open=9\n"));
    QCOMPARE(DkActivationChannel::encodeRequest(tokens({}, "s1", "9 x")),
             QByteArray("activate startup=s1\n"));
    // An unusable token is left out; nothing usable gives no request at all.
    QCOMPARE(DkActivationChannel::encodeRequest(tokens("bad token", "s1")),
             QByteArray("activate startup=s1\n"));
    QVERIFY(DkActivationChannel::encodeRequest(tokens("bad token", QByteArray())).isEmpty());
}

void TestDkActivationChannel::handsTokensOver() {
    QTemporaryDir folder;
    Server server;
    QVERIFY(server.listen(folder.path()));
    QVERIFY(server.channel.isListening());
    // The second start blocks while it waits; the server answers from this event loop.
    QFuture<DkActivationChannel::Answer> answer = QtConcurrent::run([path = folder.path()] {
        return DkActivationChannel::ask(path, tokens("tok-1", "id_TIME5"), 10000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer.isFinished(), 15000);
    QVERIFY2(answer.result().answered, qPrintable(answer.result().error));
    QCOMPARE(answer.result().text, QByteArray("ok test"));
    QCOMPARE(server.received.size(), 1);
    QCOMPARE(server.received.first().tokens.xdgActivation, QByteArray("tok-1"));
    QCOMPARE(server.received.first().tokens.startupId, QByteArray("id_TIME5"));
    QVERIFY(server.received.first().openFile.isEmpty());

    // The handler's answer is cut to one printable line.
    server.answer = QByteArray("ok\x07 first\nsecond");
    answer = QtConcurrent::run([path = folder.path()] {
        return DkActivationChannel::ask(path, tokens("tok-2", QByteArray()), 10000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer.isFinished(), 15000);
    QCOMPARE(answer.result().text, QByteArray("ok? first"));

    // A document to open, with no token: the link of a second start.
    answer = QtConcurrent::run([path = folder.path()] {
        return DkActivationChannel::ask(path, tokens({}, {}, QStringLiteral("31")), 10000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer.isFinished(), 15000);
    QVERIFY(answer.result().answered);
    QCOMPARE(server.received.size(), 3);
    QCOMPARE(server.received.last().openFile, QStringLiteral("31"));
    QVERIFY(server.received.last().tokens.isEmpty());
}

void TestDkActivationChannel::slowPeerDoesNotHoldOthers() {
    QTemporaryDir folder;
    Server server;
    QVERIFY(server.listen(folder.path()));
    RawPeer slow;
    QVERIFY(slow.connect(folder.path()));
    slow.socket.write("activate xdg=half");
    slow.socket.flush();

    QFuture<DkActivationChannel::Answer> answer = QtConcurrent::run([path = folder.path()] {
        return DkActivationChannel::ask(path, tokens("prompt", QByteArray()), 10000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer.isFinished(), 15000);
    QVERIFY(answer.result().answered);
    QCOMPARE(server.received.size(), 1);
    QCOMPARE(server.received.first().tokens.xdgActivation, QByteArray("prompt"));

    // The half line never completes: the peer is dropped, with nothing handled for it.
    QTRY_COMPARE_WITH_TIMEOUT(slow.socket.state(), QLocalSocket::UnconnectedState,
                              DkActivationChannel::kReadTimeoutMs + 8000);
    QCOMPARE(server.received.size(), 1);
}

void TestDkActivationChannel::badRequestsAreDropped_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("not a request") << QByteArray("hello\n") << QByteArray("refused not-a-request\n");
    QTest::newRow("bad token") << QByteArray("activate xdg=a\tb\n") << QByteArray("refused not-a-request\n");
    QTest::newRow("endless line") << QByteArray(64 * 1024, 'a') << QByteArray("refused too-long\n");
    QTest::newRow("long line ended late")
        << QByteArray("activate xdg=" + QByteArray(DkActivationChannel::kMaxRequestBytes, 'a') + '\n')
        << QByteArray("refused too-long\n");
}

void TestDkActivationChannel::badRequestsAreDropped() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, answer);
    QTemporaryDir folder;
    Server server;
    QVERIFY(server.listen(folder.path()));
    RawPeer peer;
    QVERIFY(peer.connect(folder.path()));
    peer.socket.write(bytes);
    QCOMPARE(peer.answer(), answer);
    QTRY_COMPARE_WITH_TIMEOUT(peer.socket.state(), QLocalSocket::UnconnectedState, 10000);
    QVERIFY(server.received.isEmpty());
    // The server still serves the next peer.
    QFuture<DkActivationChannel::Answer> next = QtConcurrent::run([path = folder.path()] {
        return DkActivationChannel::ask(path, tokens("after", QByteArray()), 10000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(next.isFinished(), 15000);
    QVERIFY(next.result().answered);
    QCOMPARE(server.received.size(), 1);
}

void TestDkActivationChannel::peerOfAnotherUserIsRefused() {
    if (::geteuid() != 0)
        QSKIP("needs root to connect as another user");
    QTemporaryDir folder;
    Server server;
    QVERIFY(server.listen(folder.path()));
    // Opened up so that the peer check, not the file modes, is what stops the stranger.
    const QString path = DkActivationChannel::socketPath(folder.path());
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ExeOther |
                                                     QFileDevice::ReadOther));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    QVERIFY(size_t(native.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const QByteArray request = "activate xdg=stranger\n";

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Only async-signal-safe calls here. Exit 0: connected, refused without an answer.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        (void)!::write(fd, request.constData(), size_t(request.size()));
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::_exit(got == 0 || got < 0 ? 0 : 1);
    }
    int status = 0;
    bool reaped = false;
    const auto reap = [&] { return reaped = reaped || ::waitpid(child, &status, WNOHANG) == child; };
    QTRY_VERIFY_WITH_TIMEOUT(reap(), 15000);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(server.received.isEmpty());
}

void TestDkActivationChannel::leftoverSocketFileIsReplaced() {
    QTemporaryDir folder;
    {
        QFile leftover(DkActivationChannel::socketPath(folder.path()));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
    }
    Server server;
    QVERIFY(server.listen(folder.path()));
    QFuture<DkActivationChannel::Answer> answer = QtConcurrent::run(
        [path = folder.path()] { return DkActivationChannel::ask(path, tokens("t", QByteArray()), 10000); });
    QTRY_VERIFY_WITH_TIMEOUT(answer.isFinished(), 15000);
    QVERIFY(answer.result().answered);
}

void TestDkActivationChannel::nobodyListening() {
    QTemporaryDir folder;
    const DkActivationChannel::Answer answer = DkActivationChannel::ask(folder.path(), tokens("t", {}), 5000);
    QVERIFY(!answer.answered);
    QVERIFY(!answer.error.isEmpty());
    // Nothing usable is not sent at all.
    const DkActivationChannel::Answer none = DkActivationChannel::ask(folder.path(), tokens({}, {}), 5000);
    QVERIFY(!none.answered);
    Server server;
    QVERIFY(!server.listen(QString()));
}

QTEST_GUILESS_MAIN(TestDkActivationChannel)
#include "tst_dkactivationchannel.moc"
