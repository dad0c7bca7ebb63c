// The proxy choice for a URL and the engine's switches that give it the same choice. The choice
// is made once per process, so each case runs this program again as a child with the case's
// settings file and environment, and reads what the child found.
#include "dknetworkproxy.h"
#include "dksettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

namespace {

// The order matters: printChoice() answers in this order, and each row lists its expected proxies
// by the same positions. The hosts tell apart a subdomain, the bare domain, a name that merely
// ends in the same letters, an address in a range, loopback with a port, and localhost.
const QStringList kUrls = {
    QStringLiteral("http://drive.example.com/a"), QStringLiteral("https://drive.example.com/"),
    QStringLiteral("http://example.com/"),        QStringLiteral("http://notexample.com/"),
    QStringLiteral("http://10.1.2.3/"),           QStringLiteral("http://127.0.0.1:8080/"),
    QStringLiteral("https://localhost/")};

// The child's side: "host:port" (or "direct") for each URL, and the engine's switches.
int printChoice() {
    QJsonArray proxies;
    for (const QString& url : kUrls) {
        // An empty name stands for a direct connection; the proxy object is asked only for the
        // type that picks the prefix.
        const QString name = DkNetworkProxy::nameFor(QUrl(url));
        const QNetworkProxy proxy = DkNetworkProxy::proxyFor(QUrl(url));
        proxies.append(name.isEmpty()
                           ? QStringLiteral("direct")
                           : (proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks ")
                                                                         : QStringLiteral("http ")) +
                                 name);
    }
    // The three keys are there even when the settings are refused, so choice() can take an empty
    // object as a child that failed.
    const QJsonObject found{{"problem", DkAllCommon::settingsProblem()},
                            {"proxies", proxies},
                            {"switches", QJsonArray::fromStringList(DkNetworkProxy::engineSwitches())}};
    std::fputs(QJsonDocument(found).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

} // namespace

class TestDkNetworkProxy : public QObject {
    Q_OBJECT

private slots:
    void choice_data();
    void choice();

private:
    QTemporaryDir m_dir;
};

void TestDkNetworkProxy::choice_data() {
    QTest::addColumn<QByteArray>("network");      // the [network] lines
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("proxies"); // one per URL of kUrls
    QTest::addColumn<QStringList>("switches");

    const QString d = QStringLiteral("direct");
    const QString p = QStringLiteral("http p.corp:3128");
    QTest::newRow("the environment's proxies and exclusions")
        << QByteArray()
        << QStringList{"http_proxy=http://p.corp:3128", "no_proxy=.example.com, 10.0.0.0/8,localhost:443"}
        << QString() << QStringList{d, d, d, p, d, p, d}
        << QStringList{
               "--proxy-server=http=http://p.corp:3128",
               "--proxy-bypass-list=<-loopback>;example.com;*.example.com;10.0.0.0/8;localhost;*.localhost"};
    QTest::newRow("https_proxy for https, all_proxy for the rest")
        << QByteArray("proxy=system\n") << QStringList{"https_proxy=p.corp:3128", "all_proxy=socks5://s.corp"}
        << QString()
        << QStringList{"socks s.corp:1080", p, "socks s.corp:1080", "socks s.corp:1080", "socks s.corp:1080",
                       "socks s.corp:1080", p}
        << QStringList{"--proxy-server=http=socks5://s.corp:1080;https=http://p.corp:3128",
                       "--proxy-bypass-list=<-loopback>"};
    QTest::newRow("a manual proxy before the environment's")
        << QByteArray("proxy=socks5://127.0.0.1:1081\nnoProxy=drive.example.com,127.0.0.1\n")
        << QStringList{"http_proxy=http://p.corp:3128"} << QString() << QStringList{d,
                                                                                    d,
                                                                                    "socks 127.0.0.1:1081",
                                                                                    "socks 127.0.0.1:1081",
                                                                                    "socks 127.0.0.1:1081",
                                                                                    d,
                                                                                    "socks 127.0.0.1:1081"}
        << QStringList{"--proxy-server=socks5://127.0.0.1:1081",
                       "--proxy-bypass-list=<-loopback>;drive.example.com;*.drive.example.com;127.0.0.1/32"};
    // The proxy is still handed to the engine; it is the * in the bypass list that makes its
    // connections direct.
    QTest::newRow("everything excluded")
        << QByteArray("proxy=http://p.corp:3128\nnoProxy=*\n") << QStringList() << QString()
        << QStringList{d, d, d, d, d, d, d}
        << QStringList{"--proxy-server=http://p.corp:3128", "--proxy-bypass-list=<-loopback>;*"};
    QTest::newRow("none") << QByteArray("proxy=none\n") << QStringList{"http_proxy=http://p.corp:3128"}
                          << QString() << QStringList{d, d, d, d, d, d, d}
                          << QStringList{"--no-proxy-server"};
    // choice() returns once the message matches, so the empty lists here are not compared.
    QTest::newRow("a proxy that is none")
        << QByteArray("proxy=ftp://p.corp:21\n") << QStringList() << QStringLiteral("[network] 中 proxy 应为")
        << QStringList() << QStringList();
}

void TestDkNetworkProxy::choice() {
    QFETCH(QByteArray, network);
    QFETCH(QStringList, environment);
    QFETCH(QString, problem);
    QFETCH(QStringList, proxies);
    QFETCH(QStringList, switches);

    const QString path =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The drive line gives the file a [service] part; tst_dksettings.cpp expects a file without
    // one to be refused.
    file.write("[service]\ndrive=https://drive.example.com\n[network]\n" + network);
    file.close();
    // The child keeps the rest of the environment, but the listed variables of the machine running
    // the test could change its choice.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        env.remove(QLatin1String(name));
    // The split is at the first '=' only, so a value may hold further ones.
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    env.insert(QStringLiteral("ZEBDOCS_CONFIG"), path);
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-choice")});
    QVERIFY(child.waitForFinished(30000));
    const QJsonObject found = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
    QVERIFY2(!found.isEmpty(), "the child printed nothing");
    const QString foundProblem = found.value("problem").toString();
    // An expected message is matched by its start. The case without a problem needs its own test
    // for emptiness, since any text starts with an empty one.
    QVERIFY2(problem.isEmpty() ? foundProblem.isEmpty() : foundProblem.startsWith(problem),
             qPrintable(foundProblem));
    if (!problem.isEmpty())
        return;
    QStringList foundProxies;
    for (const QJsonValue& value : found.value("proxies").toArray())
        foundProxies << value.toString();
    QCOMPARE(foundProxies, proxies);
    QStringList foundSwitches;
    for (const QJsonValue& value : found.value("switches").toArray())
        foundSwitches << value.toString();
    QCOMPARE(foundSwitches, switches);
}

// The child comes through this same main(), so its argument is looked at before QtTest gets to
// parse it. The application object must exist first, because choice() finds the program to run
// through applicationFilePath().
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--print-choice")
        return printChoice();
    TestDkNetworkProxy test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dknetworkproxy.moc"
