#include "zebe2efixture.h"

#include "zebe2eflows.h"
#include "zebe2ex11.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QUrl>

bool ZebE2eFixture::start() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!m_service.start(m_dir.filePath(QStringLiteral("service")), QString(), m_serviceProgram)) {
        m_error = m_service.error();
        return false;
    }
    return true;
}

std::unique_ptr<ZebE2eClient> ZebE2eFixture::client(const QString& user) {
    return client(user, m_service.origin());
}

std::unique_ptr<ZebE2eClient> ZebE2eFixture::client(const QString& user, const QString& origin) {
    auto client = std::make_unique<ZebE2eClient>(m_dir.filePath(QStringLiteral("home-") + user), origin);
    if (!m_clientProgram.isEmpty())
        client->setProgram(m_clientProgram);
    return client;
}

quint32 ZebE2eFixture::shownWindow(qint64 pid, quint32 notThis) {
    for (quint32 window : ZebE2eX11::windowsOfProcess(pid)) {
        if (window != notThis && ZebE2eX11::mapState(window) == 2)
            return window;
    }
    return 0;
}

bool ZebE2eFixture::hasLoginPage(const ZebCdpEndpoint& endpoint) {
    for (const ZebCdpTarget& target : endpoint.pages()) {
        if (QUrl(target.url).path().startsWith(QLatin1String("/v1/")))
            return true;
    }
    return false;
}

quint32 ZebE2eFixture::waitForLoginWindow(ZebE2eClient& client) {
    const ZebCdpEndpoint endpoint(client.debugPort());
    ZebCdpPage page;
    if (!ZebE2eFlows::openPage(endpoint, QStringLiteral("/v1/qrcodelogin"), page, kTimeoutMs, &m_error))
        return 0;
    quint32 window = 0;
    (void)QTest::qWaitFor([&] { return (window = shownWindow(client.pid())) != 0; }, kTimeoutMs);
    if (!window)
        m_error = QStringLiteral("the login page loaded, but no window is shown");
    return window;
}

quint32 ZebE2eFixture::waitForMainWindow(ZebE2eClient& client, quint32 loginWindow) {
    const ZebCdpEndpoint endpoint(client.debugPort());
    ZebCdpTarget home;
    ZebCdpPage page;
    if (!endpoint.waitForPage(ZebE2eFlows::isHomePage, &home, kTimeoutMs) || !page.open(home) ||
        !ZebE2eFlows::waitForLoaded(page, kTimeoutMs, &m_error)) {
        m_error = QStringLiteral("no home page: ") + m_error;
        return 0;
    }
    quint32 window = 0;
    (void)QTest::qWaitFor(
        [&] { return (window = shownWindow(client.pid(), loginWindow)) != 0 && !hasLoginPage(endpoint); },
        kTimeoutMs);
    if (!window)
        m_error = QStringLiteral("the home page loaded, but the main window is not the only one shown");
    return window;
}

quint32 ZebE2eFixture::signIn(ZebE2eClient& client) {
    const ZebCdpEndpoint endpoint(client.debugPort());
    // The login window stays until the main window is shown, after its home page has loaded.
    const quint32 loginWindow = shownWindow(client.pid());
    if (!ZebE2eFlows::signInWithAccount(client.pid(), endpoint, QString::fromLatin1(kAccount),
                                        QString::fromLatin1(kPassword), &m_error))
        return 0;
    return waitForMainWindow(client, loginWindow);
}

bool ZebE2eFixture::signInOnce() {
    auto first = client();
    if (!first->start()) {
        m_error = QStringLiteral("the client did not start");
        return false;
    }
    if (!waitForLoginWindow(*first) || !signIn(*first) || !closeAndWait(*first))
        return false;
    if (first->exitCode() != 0) {
        m_error = QStringLiteral("the client ended with %1").arg(first->exitCode());
        return false;
    }
    return true;
}

bool ZebE2eFixture::closeAndWait(ZebE2eClient& client) {
    // Once, as a user would; each window when the window manager can act on its close.
    const QList<quint32> windows = ZebE2eX11::windowsOfProcess(client.pid());
    QString why;
    if (!ZebE2eX11::closeWindowsOf(client.pid(), kTimeoutMs, &why)) {
        m_error = why;
        return false;
    }
    if (client.waitForExit(kTimeoutMs))
        return true;
    QStringList seen;
    for (quint32 window : windows)
        seen.append(ZebE2eX11::describe(window));
    m_error = QStringLiteral("the client did not end after its windows were closed: ") +
              seen.join(QStringLiteral("; "));
    return false;
}

bool ZebE2eFixture::setAccountValid(bool valid) {
    const QString user = QString::fromLatin1(kUserId);
    const QJsonObject answer = m_service.post(QStringLiteral("/api/v1/test/move-identities"),
                                              {{QStringLiteral("userid"), valid ? QStringLiteral("0") : user},
                                               {QStringLiteral("to"), valid ? user : QStringLiteral("0")}});
    return answer.value(QLatin1String("errCode")).toString().isEmpty() &&
           answer.contains(QLatin1String("data"));
}

bool ZebE2eFixture::expireSessions() {
    const QJsonObject answer = m_service.post(QStringLiteral("/api/v1/test/expire-sessions"),
                                              {{QStringLiteral("userid"), QString::fromLatin1(kUserId)}});
    return answer.value(QLatin1String("errCode")).toString().isEmpty() &&
           answer.contains(QLatin1String("data"));
}
