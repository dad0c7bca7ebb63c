// One client per user session: a second start brings the running window forward and
// ends, a killed first process lets the next start be the first, and two users (two
// homes with their own runtime folders) never meet.
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2esession.h"
#include "zebe2estartupinfo.h"
#include "zebe2ex11.h"

#include <QProcess>
#include <QtTest>
#include <csignal>

// Runs real clients against a fixture that is built afresh for each test, and judges them from
// outside: by exit code, output, log and the state of their X11 windows. The tests share the
// pattern of starting a first client, waiting for its window, starting a second one and checking
// which window is active afterwards. Clients made without a name stand for the same user, while
// the names "a" and "b" give separate users. Waits are polled with time limits, because processes
// and the window manager react with a delay.
class TestE2eInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondStartActivatesTheRunningWindow_data();
    void secondStartActivatesTheRunningWindow();
    void killedFirstLetsTheNextStartBeFirst();
    void twoUsersDoNotBlockEachOther();

private:
    std::unique_ptr<ZebE2eFixture> m_fixture;
};

// The tests depend on focus and minimising, which the window manager carries out, so nothing
// starts until it is running.
void TestE2eInstance::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
}

void TestE2eInstance::init() {
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
}

// The screen is saved before the fixture goes, while the windows of a failed test can still be
// seen.
void TestE2eInstance::cleanup() {
    ZebE2eX11::saveScreenIfFailed(QStringLiteral("tst_e2e_instance"));
    m_fixture.reset();
}

// The launcher's token is tried with one row alone; the other rows also check that nothing is said
// about a token when none was given.
void TestE2eInstance::secondStartActivatesTheRunningWindow_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("launcherToken");
    QTest::newRow("login window behind another") << false << false << false;
    QTest::newRow("login window minimised") << false << true << false;
    QTest::newRow("login window minimised, launcher's token") << false << true << true;
    QTest::newRow("main window behind another") << true << false << false;
    QTest::newRow("main window minimised") << true << true << false;
}

void TestE2eInstance::secondStartActivatesTheRunningWindow() {
    QFETCH(bool, signedIn);
    QFETCH(bool, minimised);
    QFETCH(bool, launcherToken);
    auto first = m_fixture->client();
    QVERIFY(first->start());
    // A window id of 0 means that none appeared, so the id itself serves as the condition of the
    // check.
    quint32 window = m_fixture->waitForLoginWindow(*first);
    QVERIFY2(window, qPrintable(m_fixture->error()));
    if (signedIn) {
        // Signing in brings up a different window. From here on window is the one the second start
        // has to bring forward.
        window = m_fixture->signIn(*first);
        QVERIFY2(window, qPrintable(m_fixture->error()));
    }

    // Another application's window is in front of it, or it is minimised.
    QProcess other;
    // A window of a foreign program takes the focus, so that the final check can't pass merely
    // because the client was still active.
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("900x700+100+100"),
                                             QStringLiteral("another application")});
    QVERIFY(other.waitForStarted(10000));
    // The window manager gives the new window the focus.
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::activeWindow() != window && ZebE2eX11::activeWindow() != 0, 30000);
    if (minimised) {

        QVERIFY(ZebE2eX11::minimise(window));
        QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::isMinimised(window), 30000);
    }
    // Checked again after minimising, since that may move the focus: the second start must find
    // the window inactive.
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::activeWindow() != window, 30000);

    // Listens from before the second start, so that no startup message is missed.
    ZebE2eStartupInfo launcher;
    QVERIFY(launcher.isListening());
    auto second = m_fixture->client();
    if (launcherToken) {
        // As a launcher starts it: the running client gets the tokens, and on X11 the
        // second start still brings the window forward itself.
        second->setEnvironment(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("e2e-xdg-token-7"));
        // The same id is expected in the "remove:" message further down, so the two must be
        // changed together.
        second->setEnvironment(QStringLiteral("DESKTOP_STARTUP_ID"),
                               QStringLiteral("e2e-launcher/zebdocs_TIME0"));
    }
    QVERIFY(second->start());
    // The second client has to end by itself, with code 0 and without a crash; its output is read
    // after that and is therefore complete.
    QVERIFY(second->waitForExit(ZebE2eFixture::kTimeoutMs));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(!second->crashed());
    const QString out = second->output();
    QVERIFY2(out.contains(QStringLiteral("main application already run")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("main inited")), qPrintable(out)); // DkCore never started
    // Looks for windows by the ended client's process id, to show that it left none behind.
    QVERIFY(ZebE2eX11::windowsOfProcess(second->pid()).isEmpty());

    // Polled, because the window manager may activate the window some time after the second client
    // has ended.
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::activeWindow(), window, 30000);
    QCOMPARE(ZebE2eX11::mapState(window), 2);
    QVERIFY(!ZebE2eX11::isMinimised(window));
    QVERIFY(first->isRunning());
    // One text for both branches: it must appear in the first client's log with a token and must
    // be absent without one.
    const QString handOver =
        QStringLiteral("activation: a second start handed over its launcher's startup id");
    if (launcherToken) {
        QVERIFY2(out.contains(QStringLiteral("the running client took the launcher's token: ok x11")),
                 qPrintable(out));
        QVERIFY2(first->waitForLog(handOver, ZebE2eFixture::kTimeoutMs), qPrintable(first->log()));
        // The launcher hears that the launch is over, though the second start showed no window.
        const QByteArray removed = "remove: ID=\"e2e-launcher/zebdocs_TIME0\"";
        QTRY_VERIFY_WITH_TIMEOUT(launcher.messages().contains(removed), 30000);
    } else {
        QVERIFY2(!out.contains(QStringLiteral("launcher's token")), qPrintable(out));
        QVERIFY(!first->log().contains(handOver));
        QVERIFY(launcher.messages().isEmpty());
    }
    // Ends xmessage here rather than leaving it to the QProcess destructor, which would kill a
    // running process with a warning.
    other.kill();
    other.waitForFinished(10000);
}

void TestE2eInstance::killedFirstLetsTheNextStartBeFirst() {
    auto first = m_fixture->client();
    QVERIFY(first->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*first), qPrintable(m_fixture->error()));
    // SIGKILL can't be caught, so the first client gets no chance to tidy up what marks it as the
    // running one.
    first->sendSignal(SIGKILL);
    QVERIFY(first->waitForExit(ZebE2eFixture::kTimeoutMs));

    auto next = m_fixture->client();
    QVERIFY(next->start());
    const quint32 window = m_fixture->waitForLoginWindow(*next);
    QVERIFY2(window, qPrintable(m_fixture->error() + next->output()));
    // It is the first now: it holds the lock and publishes its own window.
    auto third = m_fixture->client();
    QVERIFY(third->start());
    QVERIFY(third->waitForExit(ZebE2eFixture::kTimeoutMs));
    QVERIFY(third->output().contains(QStringLiteral("main application already run")));
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::activeWindow(), window, 30000);
}

void TestE2eInstance::twoUsersDoNotBlockEachOther() {
    auto a = m_fixture->client(QStringLiteral("a"));
    auto b = m_fixture->client(QStringLiteral("b"));
    QVERIFY(a->start());
    QVERIFY(b->start());
    // Both windows are awaited while both clients run; if one user blocked the other, the second
    // wait would fail.
    const quint32 windowA = m_fixture->waitForLoginWindow(*a);
    QVERIFY2(windowA, qPrintable(m_fixture->error()));
    const quint32 windowB = m_fixture->waitForLoginWindow(*b);
    QVERIFY2(windowB, qPrintable(m_fixture->error() + b->output()));
    QVERIFY(windowA != windowB);
    QVERIFY(a->isRunning() && b->isRunning());
    // A second start of user b finds b's window, not a's.
    QVERIFY(ZebE2eX11::activate(windowA));
    // Window a must be active first, otherwise b's window might already have the focus and the
    // last check would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::activeWindow(), windowA, 30000);
    auto again = m_fixture->client(QStringLiteral("b"));
    QVERIFY(again->start());
    QVERIFY(again->waitForExit(ZebE2eFixture::kTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::activeWindow(), windowB, 30000);
}

int main(int argc, char** argv) {
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    // Zero or more is the finished result of a run inside the private session and becomes the exit
    // code. A negative value means that this process is to run the tests itself.
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TestE2eInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_instance.moc"
