// A network access manager of DkCore meets a proxy that wants a password (squid with Basic
// authentication): it asks the process's authenticator, tells it which credentials the proxy
// refused when it asks again, and passes with the right ones; another manager's first
// challenge reports nothing refused.
#include "dknetworkproxy.h"
#include "zebe2eproxy.h"
#include "zebtesthttpserver.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const DkProxyLogin kWrong{QStringLiteral("zeb-user"), QStringLiteral("wrong-pass")};
const DkProxyLogin kRight{QStringLiteral("zeb-user"), QStringLiteral("right-pass")};

/** Gives its answers in turn (the last one again when they run out); records each question. */
class Answers final : public IDkProxyAuthenticator {
public:
    explicit Answers(QList<DkProxyLogin> answers)
        : m_answers(std::move(answers)) {}
    bool loginFor(const QString& hostPort, const DkProxyLogin& tried, DkProxyLogin& login) override {
        asked.append({hostPort, tried});
        login = m_answers.size() > 1 ? m_answers.takeFirst() : m_answers.value(0);
        return !login.isEmpty();
    }
    QList<QPair<QString, DkProxyLogin>> asked;

private:
    QList<DkProxyLogin> m_answers;
};

} // namespace

class TestDkProxyChallenge : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedCredentialsAreNamed();

private:
    int get(QNetworkAccessManager& network);

    QTemporaryDir m_folder;
    ZebTestHttpServer m_service;
    std::unique_ptr<ZebE2eProxy> m_proxy;
};

void TestDkProxyChallenge::initTestCase() {
    QVERIFY(m_service.start());
    m_service.route("/page", ZebTestHttpServer::reply("through", "text/plain"));
    m_proxy = std::make_unique<ZebE2eProxy>(m_folder.path(), kRight.user, kRight.password);
    QString why;
    QVERIFY2(m_proxy->start(&why), qPrintable(why));
    QFile ini(m_folder.filePath(QStringLiteral("zebdocs.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    const QByteArray origin = m_service.url().toUtf8();
    ini.write("[service]\ndrive=" + origin + "\naccount=" + origin + "\npayment=" + origin +
              "\nwebHome=" + origin + "\ncookieUrl=" + origin + "/\nprobeUrl=" + origin +
              "/robots.txt\n[network]\nproxy=http://" + m_proxy->hostPort().toUtf8() + "\n");
    ini.close();
    qputenv("ZEBDOCS_CONFIG", ini.fileName().toUtf8());
    QCOMPARE(DkNetworkProxy::nameFor(QUrl(m_service.url())), m_proxy->hostPort());
}

int TestDkProxyChallenge::get(QNetworkAccessManager& network) {
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(m_service.url(QStringLiteral("/page")))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(30000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

void TestDkProxyChallenge::refusedCredentialsAreNamed() {
    Answers answers({kWrong, kRight});
    DkNetworkProxy::setAuthenticator(&answers);
    const auto reset = qScopeGuard([] { DkNetworkProxy::setAuthenticator(nullptr); });
    QNetworkAccessManager first;
    DkNetworkProxy::install(&first);
    QCOMPARE(get(first), 200);
    const QString proxy = m_proxy->hostPort();
    QCOMPARE(answers.asked.size(), 2);
    QCOMPARE(answers.asked.at(0), qMakePair(proxy, DkProxyLogin()));
    QCOMPARE(answers.asked.at(1), qMakePair(proxy, kWrong));
    // The manager keeps what passed: no question for its next request.
    QCOMPARE(get(first), 200);
    QCOMPARE(answers.asked.size(), 2);

    QNetworkAccessManager second;
    DkNetworkProxy::install(&second);
    QCOMPARE(get(second), 200);
    QCOMPARE(answers.asked.size(), 3);
    QCOMPARE(answers.asked.at(2), qMakePair(proxy, DkProxyLogin()));
    int passed = 0;
    for (const ZebE2eProxy::Request& request : m_proxy->requests())
        passed += request.status == 200 && request.user == kRight.user ? 1 : 0;
    QCOMPARE(passed, 3);
}

QTEST_GUILESS_MAIN(TestDkProxyChallenge)
#include "tst_dkproxychallenge.moc"
