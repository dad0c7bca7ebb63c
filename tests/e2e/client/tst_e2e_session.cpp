// The user session end to end: first start, sign-in, a stored session (also with a home page
// that never answers, and while the service cannot be reached), an expired one at start-up and
// later, and signing out.
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"
#include "zebtestrelay.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

bool hasSessionCookie(ZebCdpPage& page, const QString& origin) {
    for (const QJsonObject& cookie : page.cookies(origin + QStringLiteral("/")))
        if (cookie.value("name").toString() == QLatin1String("zeb_sid") &&
            !cookie.value("value").toString().isEmpty())
            return true;
    return false;
}

// The expiry dialog covers the main window: a window of the client as large as the main
// window, other than the main window itself.
quint32 expiryDialog(qint64 pid, quint32 mainWindow) {
    const QSize size = ZebE2eX11::geometry(mainWindow).size();
    QList<quint32> candidates = ZebE2eX11::windowsOfProcess(pid) + ZebE2eX11::transientWindowsOfProcess(pid);
    for (quint32 window : candidates)
        if (window != mainWindow && ZebE2eX11::mapState(window) == 2 &&
            ZebE2eX11::geometry(window).size() == size)
            return window;
    return 0;
}

// Points every service address of the client's settings at origin.
bool pointClientAt(ZebE2eClient& client, const QString& from, const QString& origin) {
    QFile ini(client.home() + QStringLiteral("/zebdocs.ini"));
    if (!ini.open(QIODevice::ReadOnly))
        return false;
    QString settings = QString::fromUtf8(ini.readAll());
    ini.close();
    settings.replace(from, origin);
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return ini.write(settings.toUtf8()) > 0;
}

bool clickAt(const QPoint& p) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                              QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

} // namespace

class TestE2eSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartThenSignIn();
    void storedSessionStartsInTheMainWindow();
    void mainWindowComesWhileTheHomePageHangs();
    void serviceDownAtStartKeepsTheSession_data();
    void serviceDownAtStartKeepsTheSession();
    void expiredAtStartSignsOutSilently_data();
    void expiredAtStartSignsOutSilently();
    void expiryLaterShowsTheDialog();
    void signOutClearsTheCookie();

private:
    std::unique_ptr<ZebE2eFixture> m_fixture;
};

void TestE2eSession::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
}

void TestE2eSession::init() {
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
}

void TestE2eSession::cleanup() {
    ZebE2eX11::saveScreenIfFailed(QStringLiteral("tst_e2e_session"));
    m_fixture.reset();
}

void TestE2eSession::firstStartThenSignIn() {
    auto client = m_fixture->client();
    QVERIFY(client->start());
    const quint32 login = m_fixture->waitForLoginWindow(*client);
    QVERIFY2(login, qPrintable(m_fixture->error() + client->output()));
    const QRect loginGeometry = ZebE2eX11::geometry(login);

    const quint32 main = m_fixture->signIn(*client);
    QVERIFY2(main, qPrintable(m_fixture->error()));
    QVERIFY(main != login);
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::mapState(login), -1, 30000); // the login window is gone
    QCOMPARE(ZebE2eX11::windowsOfProcess(client->pid()), QList<quint32>{main});
    // On the same screen (the display's only one), centred as the login window was.
    const QRect mainGeometry = ZebE2eX11::geometry(main);
    QVERIFY(QRect(0, 0, 1600, 1000).contains(mainGeometry));
    QVERIFY(qAbs(mainGeometry.center().x() - loginGeometry.center().x()) <= 2);
    QVERIFY(client->waitForLog(QStringLiteral("userManager receive loginSuccess"), 30000));
}

void TestE2eSession::storedSessionStartsInTheMainWindow() {
    QVERIFY2(m_fixture->signInOnce(), qPrintable(m_fixture->error()));
    auto client = m_fixture->client();
    const int successes = client->log().count(QStringLiteral("userManager receive loginSuccess"));
    QVERIFY(client->start());
    const ZebCdpEndpoint endpoint(client->debugPort());
    bool loginPageSeen = false;
    ZebCdpTarget home;
    QVERIFY(endpoint.waitForPage(
        [&](const ZebCdpTarget& t) {
            loginPageSeen = loginPageSeen || QUrl(t.url).path().startsWith(QLatin1String("/v1/"));
            return ZebE2eFlows::isHomePage(t);
        },
        &home, ZebE2eFixture::kTimeoutMs));
    QVERIFY2(m_fixture->waitForMainWindow(*client), qPrintable(m_fixture->error()));
    QVERIFY(!loginPageSeen);
    QCOMPARE(client->log().count(QStringLiteral("userManager receive loginSuccess")), successes + 1);
}

// The main window waits for its home page before it comes on screen, but not for ever: with a
// home page whose server takes the connection and never answers, it still comes.
void TestE2eSession::mainWindowComesWhileTheHomePageHangs() {
    QVERIFY2(m_fixture->signInOnce(), qPrintable(m_fixture->error()));
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held; // taken, never answered
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held << socket;
    });
    auto client = m_fixture->client();
    QFile ini(client->home() + QStringLiteral("/zebdocs.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QString settings = QString::fromUtf8(ini.readAll());
    ini.close();
    // The home page is the drive service's; the session is checked on the account service.
    settings.replace(QRegularExpression(QStringLiteral("^drive=.*$"), QRegularExpression::MultilineOption),
                     QStringLiteral("drive=http://127.0.0.1:%1").arg(silent.serverPort()));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(settings.toUtf8());
    ini.close();

    QVERIFY(client->start());
    QVERIFY(
        client->waitForLog(QStringLiteral("userManager receive loginSuccess"), ZebE2eFixture::kTimeoutMs));
    quint32 window = 0;
    QVERIFY2(QTest::qWaitFor([&] { return (window = ZebE2eFixture::shownWindow(client->pid())) != 0; },
                             ZebE2eFixture::kTimeoutMs),
             qPrintable(client->output()));
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 30000); // the home page was asked for, and never answered
    QVERIFY(!ZebE2eFixture::hasLoginPage(ZebCdpEndpoint(client->debugPort())));
    QCOMPARE(ZebE2eX11::windowsOfProcess(client->pid()), QList<quint32>{window});
}

// The service cannot be reached when the client starts with a stored session: the main window
// comes with its home tab's error page. Once the service is back the home page loads without a
// new sign-in; a session the service ended meanwhile leads through the expiry dialog to the
// login window.
void TestE2eSession::serviceDownAtStartKeepsTheSession_data() {
    QTest::addColumn<bool>("endedMeanwhile");
    QTest::newRow("session still valid") << false;
    QTest::newRow("session ended meanwhile") << true;
}

void TestE2eSession::serviceDownAtStartKeepsTheSession() {
    QFETCH(bool, endedMeanwhile);
    QVERIFY2(m_fixture->signInOnce(), qPrintable(m_fixture->error()));
    const quint16 port = ZebE2eClient::freePort();
    QVERIFY(port);
    auto client = m_fixture->client();
    const QString service = m_fixture->service().origin();
    QVERIFY(pointClientAt(*client, service, QStringLiteral("http://127.0.0.1:%1").arg(port)));

    QVERIFY(client->start());
    QVERIFY2(client->waitForLog(QStringLiteral("userManager receive loginSuccess (unconfirmed"),
                                ZebE2eFixture::kTimeoutMs),
             qPrintable(client->log()));
    quint32 window = 0;
    QVERIFY2(QTest::qWaitFor([&] { return (window = ZebE2eFixture::shownWindow(client->pid())) != 0; },
                             ZebE2eFixture::kTimeoutMs),
             qPrintable(client->output()));
    const ZebCdpEndpoint endpoint(client->debugPort());
    QVERIFY(!ZebE2eFixture::hasLoginPage(endpoint));
    // The main window: 1200 wide at its first show on this display, the login window 1019.
    QVERIFY(ZebE2eX11::geometry(window).width() > 1100);
    if (!endedMeanwhile)
        ZebE2eX11::saveScreen(QDir::tempPath() + QStringLiteral("/tst_e2e_session-offline.png"));
    else
        QVERIFY(m_fixture->expireSessions());

    // The service is back on the address the client knows.
    ZebTestRelay relay(QUrl(service).port());
    QVERIFY(relay.listen(port));
    if (endedMeanwhile) {
        quint32 dialog = 0;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = expiryDialog(client->pid(), window)) != 0, 60000);
        const QRect box = ZebE2eX11::geometry(dialog);
        QVERIFY(clickAt(box.center() + QPoint(0, 361 / 2 - 36 - 45 / 2)));
        const quint32 login = m_fixture->waitForLoginWindow(*client);
        QVERIFY2(login, qPrintable(m_fixture->error()));
        QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::windowsOfProcess(client->pid()), QList<quint32>{login}, 30000);
        return;
    }
    ZebCdpTarget home;
    QVERIFY(endpoint.waitForPage(ZebE2eFlows::isHomePage, &home, ZebE2eFixture::kTimeoutMs));
    ZebCdpPage page;
    QVERIFY(page.open(home));
    QVERIFY2(page.waitFor(QStringLiteral("!!document.querySelector('#crumbs')"), ZebE2eFixture::kTimeoutMs),
             qPrintable(client->log()));
    QVERIFY(client->waitForLog(QStringLiteral("account: the service confirmed the stored session"),
                               ZebE2eFixture::kTimeoutMs));
    QVERIFY(!ZebE2eFixture::hasLoginPage(endpoint));
    QCOMPARE(ZebE2eX11::windowsOfProcess(client->pid()), QList<quint32>{window});
}

// Both ways a stored sign-in is found gone at start-up end in the login window without a
// word: the service refuses the session itself (the start-up check fails), or it takes the
// session but the account is no longer valid (the first user information signs out).
void TestE2eSession::expiredAtStartSignsOutSilently_data() {
    QTest::addColumn<bool>("sessionEnded");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("session ended") << true << "userManager receive loginFailed";
    QTest::newRow("account no longer valid") << false << "userManager receive logoutSucess";
}

void TestE2eSession::expiredAtStartSignsOutSilently() {
    QFETCH(bool, sessionEnded);
    QFETCH(QString, logLine);
    QVERIFY2(m_fixture->signInOnce(), qPrintable(m_fixture->error()));
    QVERIFY(sessionEnded ? m_fixture->expireSessions() : m_fixture->setAccountValid(false));
    auto client = m_fixture->client();
    const QString before = client->log();
    QVERIFY(client->start());
    const quint32 login = m_fixture->waitForLoginWindow(*client);
    QVERIFY2(login, qPrintable(m_fixture->error()));
    // Only the login window: no dialog, no main window left behind.
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::windowsOfProcess(client->pid()), QList<quint32>{login}, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(client->log().mid(before.size()).contains(logLine), 30000);
    const QString written = client->log().mid(before.size());
    if (!sessionEnded) // signed in first, then out
        QVERIFY2(written.contains(QStringLiteral("userManager receive loginSuccess")), qPrintable(written));
    QVERIFY2(!written.contains(sessionEnded ? QStringLiteral("userManager receive logoutSucess")
                                            : QStringLiteral("userManager receive loginFailed")),
             qPrintable(written));
}

void TestE2eSession::expiryLaterShowsTheDialog() {
    auto client = m_fixture->client();
    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
    const quint32 main = m_fixture->signIn(*client);
    QVERIFY2(main, qPrintable(m_fixture->error()));
    QVERIFY(m_fixture->expireSessions());

    // The user goes on working: the home page asks the service again and is refused.
    const ZebCdpEndpoint endpoint(client->debugPort());
    ZebCdpPage home;
    QString why;
    QVERIFY2(
        ZebE2eFlows::openPage(endpoint, QStringLiteral("from=loft"), home, ZebE2eFixture::kTimeoutMs, &why),
        qPrintable(why));
    QVERIFY2(ZebE2eFlows::click(home, QStringLiteral("#crumbs a"), &why), qPrintable(why));
    quint32 dialog = 0;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = expiryDialog(client->pid(), main)) != 0, 60000);
    QVERIFY(ZebE2eX11::mapState(main) == 2); // under the dialog, still there

    // Its one button: centred, 36 px above the bottom of the 361 px panel in the middle.
    const QRect box = ZebE2eX11::geometry(dialog);
    QVERIFY(clickAt(box.center() + QPoint(0, 361 / 2 - 36 - 45 / 2)));
    const quint32 login = m_fixture->waitForLoginWindow(*client);
    QVERIFY2(login, qPrintable(m_fixture->error()));
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::windowsOfProcess(client->pid()), QList<quint32>{login}, 30000);
}

void TestE2eSession::signOutClearsTheCookie() {
    auto client = m_fixture->client();
    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
    const quint32 main = m_fixture->signIn(*client);
    QVERIFY2(main, qPrintable(m_fixture->error()));
    const ZebCdpEndpoint endpoint(client->debugPort());
    const QString origin = m_fixture->service().origin();
    {
        ZebCdpPage home;
        QString why;
        QVERIFY2(ZebE2eFlows::openPage(endpoint, QStringLiteral("from=loft"), home, ZebE2eFixture::kTimeoutMs,
                                       &why),
                 qPrintable(why));
        QVERIFY(hasSessionCookie(home, origin));
    }

    // The user menu: the avatar at the strip's left end, then "退出帐号" at the menu's bottom.
    const QRect window = ZebE2eX11::geometry(main);
    QVERIFY(clickAt(window.topLeft() + QPoint(34, 24)));
    quint32 menu = 0;
    QTRY_VERIFY_WITH_TIMEOUT((menu = ZebE2eX11::popupOfProcess(client->pid())) != 0, 30000);
    const QRect menuBox = ZebE2eX11::geometry(menu);
    QVERIFY(clickAt(QPoint(menuBox.center().x(), menuBox.bottom() - 28)));

    const quint32 login = m_fixture->waitForLoginWindow(*client);
    QVERIFY2(login, qPrintable(m_fixture->error()));
    QVERIFY(client->waitForLog(QStringLiteral("userManager receive logoutSucess"), 30000));
    // A page of the service no longer carries the session.
    ZebCdpPage page;
    QString why;
    QVERIFY2(ZebE2eFlows::openPage(endpoint, QStringLiteral("/v1/qrcodelogin"), page,
                                   ZebE2eFixture::kTimeoutMs, &why),
             qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(!hasSessionCookie(page, origin), 30000);
    // The page may still be loading once more after the switch, which drops a running fetch:
    // ask until the service's answer arrives.
    const auto status = [&page] {
        return page
            .evaluate(QStringLiteral(
                "fetch('/api/v1/user/info', {credentials: 'same-origin'}).then(r => r.status)"))
            .toInt();
    };
    QTRY_COMPARE_WITH_TIMEOUT(status(), 401, ZebE2eFixture::kTimeoutMs);
}

int main(int argc, char** argv) {
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TestE2eSession test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_session.moc"
