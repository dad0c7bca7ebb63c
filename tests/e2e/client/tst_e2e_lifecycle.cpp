// The client's life: tabs that come back after a kill, the end when the last window
// closes, and a crash.
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <csignal>

class TestE2eLifecycle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabsComeBackAfterAKill();
    void closingTheLastWindowEndsTheClient_data();
    void closingTheLastWindowEndsTheClient();
    void aCrashLeavesTheDumpAndTheUsageEvent();
    void anUnwritableDataFolderIsToldOnce();

private:
    std::unique_ptr<ZebE2eFixture> m_fixture;
    qint64 m_reporterPid = 0;
};

void TestE2eLifecycle::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
}

void TestE2eLifecycle::init() {
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
    // A number kept from an earlier test could by now belong to another process, which cleanup()
    // would then kill.
    m_reporterPid = 0;
}

void TestE2eLifecycle::cleanup() {
    ZebE2eX11::saveScreenIfFailed(QStringLiteral("tst_e2e_lifecycle"));
    if (m_reporterPid > 0)
        ::kill(pid_t(m_reporterPid), SIGKILL);
    m_fixture.reset();
}

void TestE2eLifecycle::tabsComeBackAfterAKill() {
    const QStringList documents{QStringLiteral("项目计划.docx"), QStringLiteral("预算表.xlsx"),
                                QStringLiteral("会议记录.note")};
    // A tab's title is its page's, which may drop the file's suffix: titles are compared without it.

    const QStringList titles{QStringLiteral("项目计划"), QStringLiteral("预算表"),
                             QStringLiteral("会议记录")};
    QString why;
    {
        auto client = m_fixture->client();
        QVERIFY(client->start());
        QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
        const quint32 main = m_fixture->signIn(*client);
        QVERIFY2(main, qPrintable(m_fixture->error()));
        const ZebCdpEndpoint endpoint(client->debugPort());
        for (const QString& name : documents) {
            ZebCdpTarget document;
            QVERIFY2(ZebE2eFlows::openDocument(endpoint, name, &document, &why), qPrintable(why));
            const QString title = QFileInfo(name).completeBaseName();
            QTRY_VERIFY2_WITH_TIMEOUT(client->storedTabTitles().contains(title),
                                      QJsonDocument(client->storedTabs()).toJson().constData(), 60000);

            QVERIFY(ZebE2eFlows::showHomeTab(main));
        }
        // The second one current again: opening an open document only activates its tab.
        QVERIFY2(ZebE2eFlows::clickDocument(endpoint, documents.at(1), &why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(client->storedTabs().value(QLatin1String("current")).toInt(-1), 1, 60000);
        QCOMPARE(client->storedTabTitles(), titles);
        client->sendSignal(SIGKILL);
        QVERIFY(client->waitForExit(ZebE2eFixture::kTimeoutMs));
    }

    auto client = m_fixture->client();
    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForMainWindow(*client), qPrintable(m_fixture->error()));
    const ZebCdpEndpoint endpoint(client->debugPort());
    QList<ZebCdpTarget> pages;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            pages.clear();
            for (const ZebCdpTarget& t : endpoint.pages())
                if (QUrl(t.url).path().startsWith(QLatin1String("/doc/")))
                    pages << t;
            return pages.size() == 3;
        }(),
        ZebE2eFixture::kTimeoutMs);
    // The same three, in the same order (what the client wrote back after opening them)...
    QTRY_COMPARE_WITH_TIMEOUT(client->storedTabTitles(), titles, 30000);
    QCOMPARE(client->storedTabs().value(QLatin1String("current")).toInt(-1), 1);
    // ...and the second one is the page the user sees.
    const QString secondUrl =
        client->storedTabs().value(QLatin1String("tabs")).toArray().at(1).toObject().value("url").toString();
    ZebCdpPage second;
    QVERIFY2(ZebE2eFlows::openPage(endpoint, QUrl(secondUrl).path(), second, ZebE2eFixture::kTimeoutMs, &why),
             qPrintable(why));
    QVERIFY(second.waitFor(QStringLiteral("document.visibilityState === 'visible'"), 30000));
    QVERIFY(client->log().contains(QStringLiteral("session restore: 3 of 3 tabs opened")));
}

// The last window is the login window before sign-in and the main window after it. Both must end
// the client in the same way.
void TestE2eLifecycle::closingTheLastWindowEndsTheClient_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("login window") << false;
    QTest::newRow("main window") << true;
}

void TestE2eLifecycle::closingTheLastWindowEndsTheClient() {
    QFETCH(bool, signedIn);
    auto client = m_fixture->client();
    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
    if (signedIn)
        QVERIFY2(m_fixture->signIn(*client), qPrintable(m_fixture->error()));
    QVERIFY2(m_fixture->closeAndWait(*client), qPrintable(m_fixture->error()));
    QVERIFY(!client->crashed());
    QCOMPARE(client->exitCode(), 0);
    const QStringList order{QStringLiteral("main loop ended: 0"), QStringLiteral("shutdown: windows closed"),
                            QStringLiteral("shutdown: session ended"),
                            QStringLiteral("shutdown: browser runtime stopped"),
                            QStringLiteral("shutdown: core service stopped")};
    QCOMPARE(client->logLinesEndingWith(order), order);
}

void TestE2eLifecycle::aCrashLeavesTheDumpAndTheUsageEvent() {
    auto client = m_fixture->client();
    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
    client->sendSignal(SIGSEGV);
    QVERIFY(client->waitForExit(ZebE2eFixture::kTimeoutMs));
    QVERIFY(client->crashed());
    QCOMPARE(client->exitCode(), SIGSEGV);

    // A compact dump in the user's state folder, none in the RAM-backed runtime folder.
    const QString dump = client->home() + QStringLiteral("/state/ZEBDocs/deskloft/deskloft.dmp");
    const qint64 size = QFileInfo(dump).size();
    QVERIFY2(size > 1024 * 1024 && size < 48 * 1024 * 1024, qPrintable(QString::number(size)));
    QVERIFY(!QFileInfo::exists(client->home() + QStringLiteral("/runtime/deskloft")));
    const QString events = client->home() + QStringLiteral("/data/ZEBDocs/tally/events.jsonl");
    const auto breakdownEvents = [&] {
        QFile file(events);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("\"name\":\"client_breakdown\""))
                                              : 0;
    };
    QTRY_COMPARE_WITH_TIMEOUT(breakdownEvents(), 1, 30000);

    // The reporter's dialog: the user declines it.
    quint32 dialog = 0;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = ZebE2eX11::windowTitled(QStringLiteral("不好意思！奔溃了！"))) != 0,
                             60000);
    m_reporterPid = ZebE2eX11::processOf(dialog);
    const QRect box = ZebE2eX11::geometry(dialog);
    const double scale = box.width() / 400.0; // the box is laid out for 400 x 170 at 96 dpi
    QVERIFY(ZebE2eX11::clickAt(box.topLeft() + QPoint(int(355 * scale), int(147 * scale))));
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::mapState(dialog), -1, 30000);
}

// The data folder below a plain file: nothing can be made there, even by root. The client
// says so once, in a box the user dismisses, and works on: sign-in, a document tab.
void TestE2eLifecycle::anUnwritableDataFolderIsToldOnce() {
    auto client = m_fixture->client();
    const QString blocker = client->home() + QStringLiteral("/blocker");
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    client->setEnvironment(QStringLiteral("XDG_DATA_HOME"), blocker + QStringLiteral("/data"));
    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));

    quint32 box = 0;
    QTRY_VERIFY_WITH_TIMEOUT((box = ZebE2eX11::windowTitled(QStringLiteral("Corvane文档"))) != 0 &&
                                 ZebE2eX11::processOf(box) == client->pid(),
                             30000);
    const QRect geometry = ZebE2eX11::geometry(box);
    const double scale = geometry.width() / 400.0; // laid out for 400 x 170 at 96 dpi
    QVERIFY(ZebE2eX11::clickAt(geometry.topLeft() +
                               QPoint(int(355 * scale), int(147 * scale)))); // 确定, the only button
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::mapState(box), -1, 30000);

    QVERIFY2(m_fixture->signIn(*client), qPrintable(m_fixture->error()));
    QString why;
    ZebCdpTarget document;
    QVERIFY2(ZebE2eFlows::openDocument(ZebCdpEndpoint(client->debugPort()), QStringLiteral("预算表.xlsx"),
                                       &document, &why),
             qPrintable(why));

    const QString out = client->output();
    QCOMPARE(out.count(QStringLiteral("zebdocs: the data folder cannot be written (") + blocker +
                       QStringLiteral("/data/ZEBDocs: Not a directory)")),
             1);
    // Dozens of lines were logged and the tabs stored by every library of the client: the one
    // line above told their loss.
    QVERIFY2(!out.contains(QStringLiteral("log lines are not kept")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("preferences are kept in memory")), qPrintable(out));
    // The browser was given no folder below it to make: its cache and cookies stayed in memory.
    QVERIFY2(!out.contains(QStringLiteral("Cannot create directory")), qPrintable(out));
    QVERIFY2(m_fixture->closeAndWait(*client), qPrintable(m_fixture->error()));
    QCOMPARE(client->exitCode(), 0);
}

int main(int argc, char** argv) {
    // This comes before the application object and the tests, which run here only if the result is
    // negative.
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    // No GUI application is needed: the windows belong to other processes, and this one only needs
    // an event loop for its waits.
    QCoreApplication app(argc, argv);
    TestE2eLifecycle test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_lifecycle.moc"
