// A proxy that asks for a user name and password (squid with Basic authentication), as a user
// behind one meets it: the client asks once, asks again after a wrong password, then the page,
// DkCore's sign-in and a download all pass through the proxy with those credentials; they are
// kept in the keyring and in no file of the client's home, and the next start asks nothing.
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2eproxy.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kDialogTitle = QStringLiteral("代理服务器需要登录");
const QString kUser = QStringLiteral("zeb-proxy-user");
const QString kPassword = QStringLiteral("Proxy-Pass-5821");
const QString kAsked = QStringLiteral("asks for credentials");
const QString kAskedAgain = QStringLiteral("asks for credentials again, it refused those given");

/** The proxy's requests whose URL has path (after the origin) at its start, sent with user. */
int passedWith(const QList<ZebE2eProxy::Request>& requests, const QString& method, const QString& prefix,
               const QString& user) {
    return int(std::count_if(requests.begin(), requests.end(), [&](const ZebE2eProxy::Request& r) {
        return r.method == method && r.url.startsWith(prefix) && r.user == user && r.status >= 200 &&
               r.status < 400;
    }));
}

/** The proxy's requests of the service's API, for a failure's message. */
QString describe(const QList<ZebE2eProxy::Request>& requests) {
    QStringList lines;
    for (const ZebE2eProxy::Request& r : requests)
        if (r.url.contains(QLatin1String("/api/")))
            lines << QStringLiteral("%1 %2 %3 %4").arg(r.status).arg(r.method, r.url, r.user);
    return lines.join(QLatin1Char('\n'));
}

/** What the keyring keeps for the proxy, as secret-tool shows it (QtKeychain's base64 of it). */
QByteArray keyringEntry(const QString& hostPort) {
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("ZEBDocs"),
                  QStringLiteral("user"), QStringLiteral("proxy ") + hostPort});
    if (!lookup.waitForFinished(20000) || lookup.exitCode() != 0)
        return {};
    return QByteArray::fromBase64(lookup.readAllStandardOutput().trimmed());
}

/** The files below folder that hold text, as grep -r finds them. */
QStringList filesHolding(const QString& folder, const QString& text) {
    QProcess grep;
    grep.start(QStringLiteral("grep"), {QStringLiteral("-r"), QStringLiteral("-l"), QStringLiteral("-a"),
                                        QStringLiteral("-F"), text, folder});
    grep.waitForFinished(60000);
    return QString::fromUtf8(grep.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestE2eProxyAuth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void askedOnceAndKeptInTheKeyring();

private:
    void screenshot(const QString& name);
};

void TestE2eProxyAuth::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
}

void TestE2eProxyAuth::screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("ZEB_SCREENSHOT_DIR", QDir::tempPath());
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       dir + QStringLiteral("/tst_e2e_proxyauth-") + name + QStringLiteral(".png")});
}

void TestE2eProxyAuth::askedOnceAndKeptInTheKeyring() {
    ZebE2eFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.error()));
    QTemporaryDir proxyFolder;
    ZebE2eProxy proxy(proxyFolder.path(), kUser, kPassword);
    QString why;
    QVERIFY2(proxy.start(&why), qPrintable(why));
    auto client = fixture.client();
    {
        QFile ini(client->home() + QStringLiteral("/zebdocs.ini"));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write(QStringLiteral("[network]\nproxy=http://%1\n").arg(proxy.hostPort()).toUtf8());
    }
    auto failed = qScopeGuard([&] { screenshot(QStringLiteral("failed")); });

    QVERIFY(client->start());
    // The login window's first page asks; a wrong password, then the right one.
    QVERIFY2(ZebE2eFlows::typeIntoDialog(kDialogTitle, kUser + QStringLiteral("\twrong-password"), &why),
             qPrintable(why));
    QVERIFY2(client->waitForLog(kAskedAgain, ZebE2eFixture::kTimeoutMs),
             qPrintable(client->log().right(3000)));
    screenshot(QStringLiteral("asked-again"));
    QVERIFY2(ZebE2eFlows::typeIntoDialog(kDialogTitle, kPassword, &why), qPrintable(why));

    QVERIFY2(fixture.waitForLoginWindow(*client), qPrintable(fixture.error()));
    QVERIFY2(fixture.signIn(*client), qPrintable(fixture.error()));
    const ZebCdpEndpoint endpoint(client->debugPort());
    ZebCdpTarget target;
    ZebCdpPage home;
    QVERIFY(endpoint.waitForPage(ZebE2eFlows::isHomePage, &target, ZebE2eFixture::kTimeoutMs) &&
            home.open(target));
    QVERIFY2(ZebE2eFlows::waitForLoaded(home, ZebE2eFixture::kTimeoutMs, &why), qPrintable(why));
    QVERIFY(home.waitFor(QStringLiteral("document.querySelectorAll('#rows tr').length > 3"),
                         ZebE2eFixture::kTimeoutMs));
    const QString folder = client->home() + QStringLiteral("/downloads");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY2(ZebE2eFlows::download(home, QStringLiteral("产品手册.pdf"), folder, &why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(folder + QStringLiteral("/产品手册.pdf")).size(), qint64(1063),
                              ZebE2eFixture::kTimeoutMs);

    // Asked twice in all, however many requests of the engine and DkCore met the proxy.
    QCOMPARE(client->logLinesEndingWith({kAsked, kAskedAgain}), QStringList({kAsked, kAskedAgain}));
    const QList<ZebE2eProxy::Request> requests = proxy.requests();
    const QString origin = fixture.service().origin();
    QVERIFY2(passedWith(requests, QStringLiteral("GET"), origin + QStringLiteral("/v1/"), kUser) > 0,
             qPrintable(describe(requests)));
    // DkCore's sign-in and its download (each met the proxy's 407 first, answered without a question).
    QVERIFY2(
        passedWith(requests, QStringLiteral("POST"), origin + QStringLiteral("/api/v1/session/"), kUser) > 0,
        qPrintable(describe(requests)));
    QVERIFY2(passedWith(requests, QStringLiteral("GET"), origin + QStringLiteral("/api/v1/files/"), kUser) >
                 0,
             qPrintable(describe(requests)));

    const QByteArray kept = keyringEntry(proxy.hostPort());
    QVERIFY2(kept.contains(kPassword.toUtf8()) && kept.contains(kUser.toUtf8()), kept.constData());
    QVERIFY(fixture.closeAndWait(*client));
    QCOMPARE(filesHolding(client->home(), kPassword), QStringList());

    // The next start uses what the keyring keeps: the stored session's home page comes
    // through the proxy without a question.
    const int before = int(proxy.requests().size());
    QVERIFY(client->start());
    QVERIFY2(fixture.waitForMainWindow(*client), qPrintable(fixture.error()));
    QCOMPARE(client->logLinesEndingWith({kAsked, kAskedAgain}), QStringList({kAsked, kAskedAgain}));
    const QList<ZebE2eProxy::Request> later = proxy.requests().mid(before);
    QVERIFY2(passedWith(later, QStringLiteral("GET"), origin + QStringLiteral("/"), kUser) > 0,
             qPrintable(describe(later)));
    QVERIFY(fixture.closeAndWait(*client));
    QCOMPARE(filesHolding(client->home(), kPassword), QStringList());
    failed.dismiss();
}

int main(int argc, char** argv) {
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TestE2eProxyAuth test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_proxyauth.moc"
