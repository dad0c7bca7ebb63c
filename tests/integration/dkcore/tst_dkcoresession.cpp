// Where the session secret lives: a real Secret Service (gnome-keyring on a private D-Bus
// session) keeps it across DkCore lifetimes; without one it stays in memory only. In
// neither case does the secret reach a file, the log or the debug output. A stored session
// outlives a start while the service cannot be reached.

#include "dkcoreloader.h"
#include "dktestlisteners.h"
#include "dktestservice.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"
#include "zebtestrelay.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace DkCore;

namespace {

// Guards g_messages, because Qt runs the message handler on whichever thread logs.
QMutex g_messagesLock;
QStringList g_messages;

// Replaces Qt's default output, so each message is echoed to stderr as well as kept. In a keyring
// phase the parent process captures that echo and searches it for the ssid.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&g_messagesLock);
    g_messages.append(message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

bool messagesContain(const QString& secret) {
    QMutexLocker lock(&g_messagesLock);
    for (const QString& message : std::as_const(g_messages)) {
        if (message.contains(secret))
            return true;
    }
    return false;
}

QString testHome() {
    return qEnvironmentVariable("ZEB_TEST_HOME");
}

// Sixteen hex digits, the first 8 bytes of the SHA-256, are enough to compare the sessions of two
// processes without printing the secret itself.
QByteArray hashOf(const QString& secret) {
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
}

/** One DkCore lifetime: init, start(), the first login event, and uninit when it goes. */
class DkLifetime final {
public:
    DkLifetime() {
        DkCoreLoader::instance().init();
        account().addLoginStateListener(&m_probe);
    }
    // The listener goes first, while the server that account() reaches through the loader is still
    // up; m_probe itself is destroyed only after uninit().
    ~DkLifetime() {
        account().removeLoginStateListener(&m_probe);
        DkCoreLoader::instance().uninit();
    }
    IDkAccountService& account() { return DkCoreLoader::instance().getDkCoreServer()->account(); }
    /** The type of the first login event after start(), or 0 when none came. */
    int start(QString* message = nullptr) {
        // The spy exists before start() is called, so an event sent during the call itself is
        // counted too.
        QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
        account().start();
        if (!QTest::qWaitFor([&] { return !events.isEmpty(); }, 20000))
            return 0;
        if (message)
            *message = events.first().at(1).toString();
        return events.first().at(0).toInt();
    }
    // True only when the call reports success and the first login event after it is
    // LoginSucceeded. The blocking login runs on the pool while dkRunOnPool() keeps this thread's
    // event loop turning.
    bool signIn(const QString& ssid) {
        QSignalSpy events(&m_probe, &DkListenerProbe::loginEvent);
        if (!dkRunOnPool([&] { return account().loginWithSsid(ssid); }).data)
            return false;
        return QTest::qWaitFor([&] { return !events.isEmpty(); }, 10000) &&
               events.first().at(0).toInt() == DkLoginStateEvent::LoginSucceeded;
    }
    // The call's own result is not looked at: sid simply stays empty when no session id is filled
    // in, and callers test for that.
    QString sessionId() {
        QString sid;
        account().sessionId(sid);
        return sid;
    }

private:
    DkListenerProbe m_probe;
};

// A start with a stored session while nothing listens on the account origin: the session
// is kept, and confirmed once the service can be reached (through a relay on that port).
int offlinePhase(const QString& origin) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = probe.serverPort();
    // Listening on port 0 and closing again yields a port number that was free a moment ago, so
    // connections to it are refused until the relay takes it over.
    probe.close();
    const QString down = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QTemporaryDir folder;
    const QString iniPath = folder.filePath(QStringLiteral("offline.ini"));
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        for (const char* key : {"drive", "account", "payment", "webHome"})
            ini.setValue(QStringLiteral("service/") + QLatin1String(key), down);
    }
    // Has to come before DkLifetime, whose constructor runs init(), so that the whole lifetime
    // sees the closed port.
    qputenv("ZEBDOCS_CONFIG", QFile::encodeName(iniPath));

    DkLifetime life;
    QString message;
    const int type = life.start(&message);
    std::printf("offline start: event %d (%s)\n", type, qPrintable(message));
    // The start has to count as a login although nobody could confirm it: a success event marked
    // "unconfirmed:", the state LoggedIn and a session id at hand.
    if (type != DkLoginStateEvent::LoginSucceeded || !message.startsWith(QLatin1String("unconfirmed:")) ||
        life.account().loginState().state != DkLoginState::LoggedIn || life.sessionId().isEmpty())
        return 1;
    DkListenerProbe probeInfo;
    life.account().addUserInfoListener(&probeInfo);
    QSignalSpy answers(&probeInfo, &DkListenerProbe::userInfo);
    ZebTestRelay relay(QUrl(origin).port());
    // Uses the very port the client was pointed at, so the client's settings stay as they are and
    // its next attempt can get through.
    if (!relay.listen(port)) {
        std::puts("error: the relay cannot listen on the closed port");
        return 1;
    }
    // Failed answers may come first while the client retries; only the latest one has to be good.
    const bool confirmed =
        QTest::qWaitFor([&] { return !answers.isEmpty() && answers.last().at(0).toBool(); }, 60000);
    // probeInfo is declared after life and so destroyed before it; it has to be off the listener
    // list by then.
    life.account().removeUserInfoListener(&probeInfo);
    DkUserInfo info;
    if (!confirmed || !life.account().userInfo(info) || info.userId.isEmpty()) {
        std::puts("error: the kept session was not confirmed once the service was back");
        return 1;
    }
    std::printf("offline: confirmed for user %s after %d answers\n", qPrintable(info.userId),
                int(answers.size()));
    return 0;
}

// A start with a stored session while what listens on the account origin takes the connection
// and never answers: the session is kept well before a request's usual 30 s time-out.
int silentPhase() {
    QTcpServer silent;
    QList<QTcpSocket*> held;
    // Runs on this thread while life.start() waits in its event loop. Accepted sockets are only
    // stored, never read or answered, so the client sees an open but mute connection.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held << socket;
    });
    if (!silent.listen(QHostAddress::LocalHost, 0))
        return 1;
    QTemporaryDir folder;
    const QString iniPath = folder.filePath(QStringLiteral("silent.ini"));
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("service/account"),
                     QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    }
    qputenv("ZEBDOCS_CONFIG", QFile::encodeName(iniPath));
    // Declared after the server, so DkCore is shut down before the held connections close.
    DkLifetime life;
    QElapsedTimer clock;
    clock.start();
    QString message;
    const int type = life.start(&message);
    std::printf("silent start: event %d (%s) after %lld ms, %d connections held\n", type, qPrintable(message),
                clock.elapsed(), int(held.size()));
    // A non-empty held list shows that the start did reach the mute server and was not simply
    // refused. If no event comes within 20 s, start() returns 0 and the phase fails.
    return type == DkLoginStateEvent::LoginSucceeded && message.startsWith(QLatin1String("unconfirmed:")) &&
                   !held.isEmpty() && clock.elapsed() < 20000
               ? 0
               : 1;
}

// The child side of keyringRestore(), run under dbus-run-session with gnome-keyring.
int keyringPhase(const QString& phase) {
    const QString ssid = qEnvironmentVariable("ZEB_TEST_SSID");
    // Read before the phases below point ZEBDOCS_CONFIG at files of their own; this is the real
    // service's origin, needed by the relay and the expiry call.
    const QString origin = QSettings(qEnvironmentVariable("ZEBDOCS_CONFIG"), QSettings::IniFormat)
                               .value("service/account")
                               .toString();
    if (phase == QLatin1String("offline"))
        return offlinePhase(origin);
    if (phase == QLatin1String("silent"))
        return silentPhase();
    QString sid;
    // The lifetime ends with this branch and the process soon after, so whatever a later phase
    // gets back has to come from the keyring.
    if (phase == QLatin1String("login")) {
        DkLifetime life;
        if (life.start() != DkLoginStateEvent::LoggedOut) {
            std::puts("error: a fresh keyring already held a session");
            return 1;
        }
        if (!life.signIn(ssid)) {
            std::puts("error: sign-in failed");
            return 1;
        }
        sid = life.sessionId();
    } else if (phase == QLatin1String("restore")) {
        // Kept outside the first lifetime, because the expiry call needs it after that lifetime
        // has ended.
        QString userId;
        {
            DkLifetime life;
            QString message;
            const int type = life.start(&message);
            if (type != DkLoginStateEvent::LoginSucceeded) {
                std::printf("error: restore gave event %d (%s)\n", type, qPrintable(message));
                return 1;
            }
            sid = life.sessionId();
            life.account().userId(userId);
            std::printf("restored user %s\n", qPrintable(userId));
        }
        // The service ends the session while nobody runs: the next start fails and forgets it.
        DkTestService::callAt(origin, "POST", QStringLiteral("/api/v1/test/expire-sessions"),
                              {{QStringLiteral("userid"), userId}});
        {
            DkLifetime life;
            QString message;
            const int type = life.start(&message);
            std::printf("after expiry: event %d (%s)\n", type, qPrintable(message));
            if (type != DkLoginStateEvent::LoginFailed)
                return 1;
        }
        {
            // LoggedOut instead of a second LoginFailed shows that the failed start dropped the
            // stored session.
            DkLifetime life;
            const int type = life.start();
            std::printf("next start: event %d\n", type);
            if (type != DkLoginStateEvent::LoggedOut)
                return 1;
        }
    }
    // An unknown phase name also ends up here, as no branch has set sid.
    if (sid.isEmpty()) {
        std::puts("error: no session");
        return 1;
    }
    // The parent test picks this line out by its "session " prefix and compares the hashes.
    std::printf("session %s\n", hashOf(sid).constData());
    // By now the lifetimes above have ended, so anything written during uninit() is searched as
    // well.
    if (const QString leak = dkFindInFiles(testHome(), sid.toUtf8()); !leak.isEmpty()) {
        std::printf("leak: the session id is in %s\n", qPrintable(leak));
        return 1;
    }
    if (messagesContain(sid) || messagesContain(ssid)) {
        std::puts("leak: a secret reached the debug output");
        return 1;
    }
    return 0;
}

} // namespace

// Both tests share one running service and one settings file. They sign in with the same identity,
// but each asks for an ssid of its own and checks that it does not leak.
class TestDkCoreSession final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void memoryOnlyWithoutKeyring();
    void keyringKeepsSessionAcrossLifetimes();

private:
    DkTestService m_service;
    QTemporaryDir m_config;
};

// A failure here keeps the tests from running. ZEB_TEST_HOME has to be set because the leak
// searches start from it, and the settings call names the INI file in the environment that the
// child phases inherit.
void TestDkCoreSession::initTestCase() {
    QVERIFY(!testHome().isEmpty());
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    QVERIFY(m_service.useAsClientSettings(m_config.filePath(QStringLiteral("zebdocs.ini"))));
}

void TestDkCoreSession::memoryOnlyWithoutKeyring() {
    // A bus address that leads nowhere: no Secret Service can answer, not even by activation.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Set before the first DkLifetime, so that both lifetimes below find no bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dkcore-test-bus");
    const QString ssid = m_service.ssidFor(2, QStringLiteral("wx-li"));
    QString sid;
    {
        DkLifetime life;
        QCOMPARE(life.start(), int(DkLoginStateEvent::LoggedOut));
        QVERIFY(life.signIn(ssid));
        sid = life.sessionId();
        // Also rules out an empty id, for which the file search below would report no match and
        // prove nothing.
        QCOMPARE(sid.size(), 43);
        // The log says why the session will not survive.
        QTRY_VERIFY_WITH_TIMEOUT(!dkFindInFiles(testHome(), "memory only").isEmpty(), 20000);
    }
    {
        // Same process and settings as before, so LoggedOut here means that the session went with
        // the first lifetime.
        DkLifetime life;
        QCOMPARE(life.start(), int(DkLoginStateEvent::LoggedOut)); // sign in again
    }
    // Comparing with an empty string instead of testing isEmpty() makes a failure print the path
    // of the file holding the secret.
    QCOMPARE(dkFindInFiles(testHome(), sid.toUtf8()), QString());
    QCOMPARE(dkFindInFiles(testHome(), ssid.toUtf8()), QString());
    QVERIFY(!messagesContain(sid));
    QVERIFY(!messagesContain(ssid));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

void TestDkCoreSession::keyringKeepsSessionAcrossLifetimes() {
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (runSession.isEmpty() || keyring.isEmpty())
        QSKIP("dbus-run-session or gnome-keyring-daemon missing (scripts/setup installs them)");

    const QString ssid = m_service.ssidFor(2, QStringLiteral("wx-li"));
    // contains() is true for an empty string, so the leak checks on the output would fail without
    // a leak.
    QVERIFY(!ssid.isEmpty());
    // A private bus with an unlocked keyring for both phases; each phase is a process of its own.
    const QString script = QStringLiteral(
        "printf %s \"$ZEB_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null"
        " || exit 3; \"$0\" --keyring-phase login || exit $?; \"$0\" --keyring-phase offline || exit $?;"
        " \"$0\" --keyring-phase silent || exit $?;"
        " exec \"$0\" --keyring-phase restore");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEB_TEST_SSID"), ssid);
    // A throwaway password for this run, handed over in the environment so that it does not appear
    // in the script text.
    env.insert(QStringLiteral("ZEB_KEYRING_PASSWORD"),
               QString::number(QRandomGenerator::global()->generate64(), 36));
    // Without the outer address, the phases can only use the bus that dbus-run-session sets up for
    // them.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // With "sh -c", the argument after the script becomes "$0", which is how the script learns the
    // path of this executable.
    child.start(runSession, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                             QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForStarted(20000));
    // The 120 s cover the keyring start and all four phases together.
    QVERIFY(child.waitForFinished(120000));
    // Results and debug messages stay apart: the phases print results to stdout, while
    // recordMessage() writes to stderr.
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString err = QString::fromUtf8(child.readAllStandardError());
    qInfo().noquote() << "keyring phases:\n" << out;
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(child.exitCode()).arg(out, err)));

    const QStringList sessions =
        out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^session ")));
    // Only login and restore print a session line; offline and silent return before that point.
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions.at(0), sessions.at(1)); // the second process got the first one's session back
    QVERIFY(out.contains(QStringLiteral("restored user 2")));
    QVERIFY(out.contains(QStringLiteral("offline: confirmed for user 2")));
    QVERIFY(out.contains(QStringLiteral("silent start: event 1 (unconfirmed: NetworkError)")));
    QVERIFY(!out.contains(ssid) && !err.contains(ssid));
    QCOMPARE(dkFindInFiles(testHome(), ssid.toUtf8()), QString());
}

int main(int argc, char** argv) {
    // Installed before the application object, so messages from its construction are recorded too.
    qInstallMessageHandler(recordMessage);
    QCoreApplication app(argc, argv);
    // The keyring script starts this same executable again with a phase name; such a run does one
    // phase and returns its result as the exit code instead of running the tests.
    if (argc == 3 && QByteArray(argv[1]) == "--keyring-phase") {
        const int rc = keyringPhase(QString::fromLocal8Bit(argv[2]));
        // Stdout is a pipe in this case and therefore buffered; flushing puts the result lines out
        // before teardown begins.
        std::fflush(stdout);
        return rc;
    }
    // Declared after app, so the service process is stopped while the application object still
    // exists.
    TestDkCoreSession test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dkcoresession.moc"
