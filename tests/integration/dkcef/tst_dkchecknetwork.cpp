#include "dkcefproxy.h"
#include "dkchecknetwork.h"
#include "dknetwork.h"
#include "zebtesthttpserver.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using DkCef::DkCefProxy;
using DkCef::DkCheckNetwork;
using DkCef::DkNetwork;

class TstDkCheckNetwork : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answer_data();
    void answer();
    void timeoutAnswersFalseOnce();
    void twoProbesAnswerIndependently();
    void bridgeProbesTheSetting();
    void bridgeTimesOutAfterFiveSeconds();

private:
    ZebTestHttpServer m_server;
    QTemporaryDir m_dir;
};

void TstDkCheckNetwork::initTestCase() {
    QVERIFY(m_server.start());
    m_server.route("/robots.txt", ZebTestHttpServer::reply("User-agent: *\n", "text/plain"));
    m_server.route("/ok", ZebTestHttpServer::reply("fine", "text/plain"));
    m_server.route("/broken", ZebTestHttpServer::reply("oops", "text/plain", 500));
    m_server.route("/never", ZebTestHttpServer::held());
    // The bridge reads the probe URL from the settings, once per process.
    const QString ini = m_dir.filePath(QStringLiteral("zebdocs.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[service]\nprobeUrl=" + m_server.url(QStringLiteral("/robots.txt")).toUtf8() + "\n");
    file.close();
    qputenv("ZEBDOCS_CONFIG", ini.toUtf8());
}

void TstDkCheckNetwork::answer_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("script");

    QTest::newRow("reachable") << "/ok"
                               << "onNet(true)";
    QTest::newRow("error status") << "/broken"
                                  << "onNet(false)";
    QTest::newRow("not found") << "/missing"
                               << "onNet(false)";
    QTest::newRow("connection refused") << "refused"
                                        << "onNet(false)";
}

void TstDkCheckNetwork::answer() {
    QFETCH(QString, url);
    QFETCH(QString, script);

    QString target = m_server.url(url);
    if (url == QLatin1String("refused"))
        target = QStringLiteral("http://127.0.0.1:%1/").arg(ZebTestHttpServer::closedPort());
    QPointer<DkCheckNetwork> probe =
        new DkCheckNetwork(DkNetwork::instance()->get(target), QStringLiteral("onNet"));
    QSignalSpy spy(probe.data(), &DkCheckNetwork::sendExecuteJavaScript);
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), script);
    QTRY_VERIFY_WITH_TIMEOUT(probe.isNull(), 20000);
}

void TstDkCheckNetwork::timeoutAnswersFalseOnce() {
    const qsizetype before = m_server.requestsFor("/never").size();
    QPointer<DkCheckNetwork> probe = new DkCheckNetwork(
        DkNetwork::instance()->get(m_server.url(QStringLiteral("/never"))), QStringLiteral("net.cb"), 300);
    QSignalSpy spy(probe.data(), &DkCheckNetwork::sendExecuteJavaScript);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsFor("/never").size(), before + 1, 20000);
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.first().first().toString(), QStringLiteral("net.cb(false)"));
    // The aborted reply's own error and finished signals come after the answer.
    QTRY_VERIFY_WITH_TIMEOUT(probe.isNull(), 20000);
    QCOMPARE(spy.count(), 1);
}

void TstDkCheckNetwork::twoProbesAnswerIndependently() {
    auto* good = new DkCheckNetwork(DkNetwork::instance()->get(m_server.url(QStringLiteral("/ok"))),
                                    QStringLiteral("first"));
    auto* bad = new DkCheckNetwork(DkNetwork::instance()->get(m_server.url(QStringLiteral("/broken"))),
                                   QStringLiteral("second"));
    QSignalSpy goodSpy(good, &DkCheckNetwork::sendExecuteJavaScript);
    QSignalSpy badSpy(bad, &DkCheckNetwork::sendExecuteJavaScript);
    QTRY_VERIFY_WITH_TIMEOUT(goodSpy.count() == 1 && badSpy.count() == 1, 20000);
    QCOMPARE(goodSpy.first().first().toString(), QStringLiteral("first(true)"));
    QCOMPARE(badSpy.first().first().toString(), QStringLiteral("second(false)"));
}

void TstDkCheckNetwork::bridgeProbesTheSetting() {
    DkCefProxy proxy;
    QSignalSpy spy(&proxy, &DkCefProxy::sendExecuteJavaScript);
    const qsizetype before = m_server.requestsFor("/robots.txt").size();
    proxy.dispatchQuery(QStringLiteral("q({\"method\":\"networkStateChanged\",\"callback\":\"a.onNet\"})"));
    proxy.dispatchQuery(QStringLiteral("q({\"method\":\"networkStateChanged\",\"callback\":\"b\"})"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 20000);
    QStringList scripts{spy.at(0).first().toString(), spy.at(1).first().toString()};
    scripts.sort();
    QCOMPARE(scripts, (QStringList{"a.onNet(true)", "b(true)"}));
    QCOMPARE(m_server.requestsFor("/robots.txt").size(), before + 2);
    QCOMPARE(m_server.requestsFor("/robots.txt").last().method, QByteArray("GET"));
}

void TstDkCheckNetwork::bridgeTimesOutAfterFiveSeconds() {
    m_server.route("/robots.txt", ZebTestHttpServer::held());
    DkCefProxy proxy;
    QSignalSpy spy(&proxy, &DkCefProxy::sendExecuteJavaScript);
    QElapsedTimer timer;
    timer.start();
    proxy.dispatchQuery(QStringLiteral("q({\"method\":\"networkStateChanged\",\"callback\":\"onNet\"})"));
    QVERIFY(spy.wait(30000));
    // The answer comes from the time-out (a coarse 5 s timer), not from an early error.
    QVERIFY2(timer.elapsed() >= 4500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(spy.first().first().toString(), QStringLiteral("onNet(false)"));
    // abort() raised the reply's error and finished signals before the answer; none answered.
    QCOMPARE(spy.count(), 1);
    m_server.route("/robots.txt", ZebTestHttpServer::reply("User-agent: *\n", "text/plain"));
}

QTEST_GUILESS_MAIN(TstDkCheckNetwork)
#include "tst_dkchecknetwork.moc"
