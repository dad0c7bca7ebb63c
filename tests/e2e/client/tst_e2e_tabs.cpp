// Tabs end to end on a 1366 x 768 screen of the test's own: a page's full screen ended by the
// page closing its tab and by keys typed on the keyboard, more stored tabs than the strip
// holds, and stored tabs across a silent expiry.
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>
#include <algorithm>

namespace {

QString linesWith(const QString& log, const QString& text) {
    QStringList lines;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(text))
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

QList<ZebCdpTarget> documentPages(const ZebCdpEndpoint& endpoint) {
    QList<ZebCdpTarget> pages;
    for (const ZebCdpTarget& t : endpoint.pages())
        if (QUrl(t.url).path().startsWith(QLatin1String("/doc/")))
            pages << t;
    return pages;
}

// The visible pages of the client's tabs: a document page by its path, the home page as "home".
QStringList visiblePages(const ZebCdpEndpoint& endpoint) {
    QStringList visible;
    for (const ZebCdpTarget& t : endpoint.pages()) {
        const QUrl url(t.url);
        if (url.scheme() != QLatin1String("http")) // the developer tools
            continue;
        ZebCdpPage page;
        if (page.open(t) &&
            page.evaluate(QStringLiteral("document.visibilityState")).toString() == QLatin1String("visible"))
            visible << (url.path().startsWith(QLatin1String("/doc/")) ? url.path() : QStringLiteral("home"));
    }
    return visible;
}

// The screen as the user sees it, when ZEB_SCREENSHOT_DIR names a folder for it.
void screenshotWhenAsked(const QString& name) {
    if (qEnvironmentVariableIsSet("ZEB_SCREENSHOT_DIR"))
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           qEnvironmentVariable("ZEB_SCREENSHOT_DIR") + QStringLiteral("/tst_e2e_tabs-") +
                               name + QStringLiteral(".png")});
}

// Writes a stored session into the client's preferences, as an earlier run would have.
bool storeTabs(const ZebE2eClient& client, const QJsonObject& session) {
    QFile file(client.preferencesFile());
    QJsonObject preferences;
    if (file.open(QIODevice::ReadOnly)) {
        preferences = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
    }
    preferences.insert(QStringLiteral("sessionTabs"),
                       QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(preferences).toJson()) > 0;
}

// The titles the strip shows, counted on the screen: runs of columns with grey text in the
// band of the tab titles, from the window's left edge to its three window buttons. Text is
// neutral grey darker than the separators and borders; the icons, the close crosses and
// the loading animation are coloured and count for nothing.
int titlesShown(quint32 window) {
    const QRect frame = ZebE2eX11::geometry(window);
    const QImage band =
        ZebE2eX11::grab(QRect(frame.left() + 4, frame.top() + 12, frame.width() - 4 - 3 * 36, 28));
    constexpr int kGlyphGap = 8; // a word space is narrower, the icon between two titles wider
    int titles = 0;
    int gap = kGlyphGap + 1;
    for (int x = 0; x < band.width(); ++x) {
        bool text = false;
        for (int y = 0; y < band.height() && !text; ++y) {
            const QColor c = band.pixelColor(x, y);
            text = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) <= 3 &&
                   c.value() <= 0xC8;
        }
        if (text && gap > kGlyphGap)
            ++titles;
        gap = text ? 0 : gap + 1;
    }
    return titles;
}

int storedCount(const ZebE2eClient& client, const char* list) {
    return int(client.storedTabs().value(QLatin1String(list)).toArray().size());
}

} // namespace

class TestE2eTabs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullScreenThenThePageCloses();
    void fullScreenLeftByKey_data();
    void fullScreenLeftByKey();
    void shortcutsTypedIntoADocument_data();
    void shortcutsTypedIntoADocument();
    void moreStoredTabsThanTheStripHolds();
    void restoredTabsShowTheirTitles_data();
    void restoredTabsShowTheirTitles();
    void silentExpiryKeepsTheTabsForTheNextSignIn();

private:
    struct FullScreenDocument {
        std::unique_ptr<ZebE2eClient> client;
        std::unique_ptr<ZebCdpEndpoint> endpoint;
        ZebCdpTarget target;
        ZebCdpPage page;
        quint32 main = 0;
        quint32 fullScreen = 0;
    };
    void documentInFullScreen(FullScreenDocument& doc);
    void verifyMainWindowBack(FullScreenDocument& doc, int documentTabs, bool documentVisible);

    std::unique_ptr<ZebE2eFixture> m_fixture;
};

void TestE2eTabs::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
}

void TestE2eTabs::init() {
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
}

void TestE2eTabs::cleanup() {
    const QString shots = qEnvironmentVariable("ZEB_SCREENSHOT_DIR", QDir::tempPath());
    if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("ZEB_SCREENSHOT_DIR"))
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           shots + QStringLiteral("/tst_e2e_tabs-") + QTest::currentTestFunction() +
                               QStringLiteral(".png")});
    m_fixture.reset();
}

// Signs in, opens a document and puts its page in full screen as a user does: a real click
// on the page, whose click handler asks for full screen. Fails the test when any step fails.
void TestE2eTabs::documentInFullScreen(FullScreenDocument& doc) {
    doc.client = m_fixture->client();
    QVERIFY(doc.client->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*doc.client), qPrintable(m_fixture->error()));
    doc.main = m_fixture->signIn(*doc.client);
    QVERIFY2(doc.main, qPrintable(m_fixture->error()));
    doc.endpoint = std::make_unique<ZebCdpEndpoint>(doc.client->debugPort());
    QString why;
    QVERIFY2(ZebE2eFlows::openDocument(*doc.endpoint, QStringLiteral("项目计划.docx"), &doc.target, &why),
             qPrintable(why));
    QVERIFY(doc.page.open(doc.target));
    QVERIFY2(ZebE2eFlows::waitForLoaded(doc.page, ZebE2eFixture::kTimeoutMs, &why), qPrintable(why));
    QVERIFY(doc.page.waitFor(QStringLiteral("location.pathname.startsWith('/doc/') && !!document.body"),
                             ZebE2eFixture::kTimeoutMs));
    QVERIFY(doc.page
                .evaluate(QStringLiteral("document.addEventListener('click', () => "
                                         "document.documentElement.requestFullscreen()); true"))
                .toBool());
    const QPoint inThePage = ZebE2eX11::geometry(doc.main).center();
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::clickAt(inThePage) &&
                                 doc.page.waitFor(QStringLiteral("!!document.fullscreenElement"), 2000),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::mapState(doc.main) != 2, 30000); // the main window gave way
    QTRY_VERIFY_WITH_TIMEOUT((doc.fullScreen = ZebE2eFixture::shownWindow(doc.client->pid(), doc.main)) != 0,
                             30000);
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::geometry(doc.fullScreen).size(), QSize(1366, 768), 30000);
}

// The main window is back as the client's only window, with exactly one page visible in it.
void TestE2eTabs::verifyMainWindowBack(FullScreenDocument& doc, int documentTabs, bool documentVisible) {
    QTRY_VERIFY2_WITH_TIMEOUT(ZebE2eX11::mapState(doc.main) == 2,
                              qPrintable(ZebE2eX11::describe(doc.main) + QLatin1Char('\n') +
                                         linesWith(doc.client->log(), QStringLiteral("full screen"))),
                              30000);
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::windowsOfProcess(doc.client->pid()), QList<quint32>{doc.main},
                              30000);
    QTRY_COMPARE_WITH_TIMEOUT(int(documentPages(*doc.endpoint).size()), documentTabs, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(
        visiblePages(*doc.endpoint),
        QStringList{documentVisible ? QUrl(doc.target.url).path() : QStringLiteral("home")}, 30000);
}

// A document page goes full screen and then closes its own tab (it was opened by script,
// so it may): the main window is back, and closing it ends the client.
void TestE2eTabs::fullScreenThenThePageCloses() {
    FullScreenDocument doc;
    documentInFullScreen(doc);
    if (QTest::currentTestFailed())
        return;
    doc.page.evaluate(QStringLiteral("setTimeout(() => window.close(), 0); true"));
    verifyMainWindowBack(doc, 0, false);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(m_fixture->closeAndWait(*doc.client), qPrintable(m_fixture->error()));
    QCOMPARE(doc.client->exitCode(), 0);
}

void TestE2eTabs::fullScreenLeftByKey_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("documentTabs");
    QTest::addColumn<bool>("documentVisible");

    QTest::newRow("Ctrl+W closes the tab") << "ctrl+w" << 0 << false;
    QTest::newRow("Escape leaves full screen") << "Escape" << 1 << true;
    QTest::newRow("Ctrl+Tab goes to the home tab") << "ctrl+Tab" << 1 << false;
}

// Keys typed on the keyboard into a full-screen page: each way out gives the main window back
// with one page shown, and closing it ends the client.
void TestE2eTabs::fullScreenLeftByKey() {
    QFETCH(QString, keys);
    QFETCH(int, documentTabs);
    QFETCH(bool, documentVisible);
    FullScreenDocument doc;
    documentInFullScreen(doc);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(ZebE2eX11::key(keys));
    verifyMainWindowBack(doc, documentTabs, documentVisible);
    if (QTest::currentTestFailed())
        return;
    screenshotWhenAsked(QStringLiteral("full-screen-left-by-") + keys);
    QVERIFY2(m_fixture->closeAndWait(*doc.client), qPrintable(m_fixture->error()));
    QCOMPARE(doc.client->exitCode(), 0);
}

void TestE2eTabs::shortcutsTypedIntoADocument_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("shown"); // the tab in front afterwards: 0 home, 1 and 2 the documents
    QTest::addColumn<bool>("reloaded");
    QTest::addColumn<bool>("devTools");

    QTest::newRow("F5 reloads") << "F5" << 2 << true << false;
    QTest::newRow("Ctrl+R reloads") << "ctrl+r" << 2 << true << false;
    QTest::newRow("Ctrl+Tab: after the last tab the first") << "ctrl+Tab" << 0 << false << false;
    QTest::newRow("Ctrl+Shift+Tab: the tab before") << "ctrl+shift+Tab" << 1 << false << false;
    QTest::newRow("F12 opens the developer tools") << "F12" << 2 << false << true;
}

// The home tab and two documents, keys typed into the second one's page on the keyboard.
void TestE2eTabs::shortcutsTypedIntoADocument() {
    QFETCH(QString, keys);
    QFETCH(int, shown);
    QFETCH(bool, reloaded);
    QFETCH(bool, devTools);
    auto client = m_fixture->client();
    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
    const quint32 main = m_fixture->signIn(*client);
    QVERIFY2(main, qPrintable(m_fixture->error()));
    const ZebCdpEndpoint endpoint(client->debugPort());
    ZebCdpTarget first;
    ZebCdpTarget second;
    QString why;
    QVERIFY2(ZebE2eFlows::openDocument(endpoint, QStringLiteral("项目计划.docx"), &first, &why),
             qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(visiblePages(endpoint), QStringList{QUrl(first.url).path()}, 30000);
    QVERIFY(ZebE2eFlows::showHomeTab(main));
    QTRY_COMPARE_WITH_TIMEOUT(visiblePages(endpoint), QStringList{QStringLiteral("home")}, 30000);
    QVERIFY2(ZebE2eFlows::openDocument(endpoint, QStringLiteral("预算表.xlsx"), &second, &why),
             qPrintable(why));
    ZebCdpPage page;
    QVERIFY(page.open(second));
    QVERIFY2(ZebE2eFlows::waitForLoaded(page, ZebE2eFixture::kTimeoutMs, &why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(visiblePages(endpoint), QStringList{QUrl(second.url).path()}, 30000);
    // The keyboard in the page, and a mark that a reload wipes.
    QVERIFY(
        page.evaluate(QStringLiteral("document.addEventListener('mousedown', () => window.zebClicked = true);"
                                     "window.zebMark = true"))
            .toBool());
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::clickAt(ZebE2eX11::geometry(main).center()) &&
                                 page.waitFor(QStringLiteral("window.zebClicked === true"), 2000),
                             30000);

    QVERIFY(ZebE2eX11::key(keys));
    const QStringList inFront{QStringLiteral("home"), QUrl(first.url).path(), QUrl(second.url).path()};
    QTRY_COMPARE_WITH_TIMEOUT(visiblePages(endpoint), QStringList{inFront.at(shown)}, 30000);
    const QString marked = QStringLiteral("window.zebMark === true");
    if (reloaded)
        QVERIFY(
            page.waitFor(QStringLiteral("!(%1) && document.readyState === 'complete'").arg(marked), 30000));
    else
        QVERIFY(page.evaluate(marked).toBool());
    if (devTools)
        QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowTitled(QStringLiteral("cef_tool_dev")) != 0, 30000);
    else
        QCOMPARE(ZebE2eX11::windowTitled(QStringLiteral("cef_tool_dev")), 0u);
    QCOMPARE(int(documentPages(endpoint).size()), 2);

    QVERIFY2(m_fixture->closeAndWait(*client), qPrintable(m_fixture->error()));
    QCOMPARE(client->exitCode(), 0);
}

// Twenty stored tabs, more than a 1366-pixel screen's strip holds: those that fit open with
// their kinds (a PDF and a text file, titles without suffix), no tip, and all twenty stay stored.
void TestE2eTabs::moreStoredTabsThanTheStripHolds() {
    QVERIFY2(m_fixture->signInOnce(), qPrintable(m_fixture->error()));
    auto client = m_fixture->client();
    const QString origin = m_fixture->service().origin();
    QJsonArray tabs;
    for (int i = 0; i < 20; ++i)
        tabs.append(QJsonObject{{"url", origin + QStringLiteral("/doc/%1").arg(i + 1)},
                                {"title", QStringLiteral("文档%1").arg(i + 1)},
                                {"kind", i % 2 ? 10 : 3}});
    QVERIFY(storeTabs(
        *client, {{"user", QString::fromLatin1(ZebE2eFixture::kUserId)}, {"tabs", tabs}, {"current", 0}}));

    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForMainWindow(*client), qPrintable(m_fixture->error()));
    const ZebCdpEndpoint endpoint(client->debugPort());
    // A 1161-pixel window's strip: eleven document tabs besides the home tab.
    QVERIFY2(
        client->waitForLog(QStringLiteral("session restore: 11 of 20 tabs opened, 9 waiting"), 60000),
        qPrintable(client->logLinesEndingWith({QStringLiteral("waiting"), QStringLiteral("another user's")})
                       .join(QLatin1Char('\n')) +
                   QString::fromUtf8(QJsonDocument(client->storedTabs()).toJson())));
    QTRY_COMPARE_WITH_TIMEOUT(int(documentPages(endpoint).size()), 11, ZebE2eFixture::kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(*client, "tabs"), 11, 30000);
    QCOMPARE(storedCount(*client, "kept"), 9);
    // In their order, with the kinds they were stored with.
    const QJsonArray open = client->storedTabs().value("tabs").toArray();
    const QJsonArray kept = client->storedTabs().value("kept").toArray();
    for (int i = 0; i < 20; ++i) {
        const QJsonObject tab = (i < 11 ? open.at(i) : kept.at(i - 11)).toObject();
        QCOMPARE(tab.value("title").toString(), QStringLiteral("文档%1").arg(i + 1));
        QCOMPARE(tab.value("kind").toInt(), i % 2 ? 10 : 3);
    }
    QFile events(client->home() + QStringLiteral("/data/ZEBDocs/tally/events.jsonl"));
    QVERIFY(!events.open(QIODevice::ReadOnly) || !events.readAll().contains("toast_show")); // no tip
    screenshotWhenAsked(QStringLiteral("strip")); // the strip as the user sees it

    // And the next start still has all twenty.
    QVERIFY2(m_fixture->closeAndWait(*client), qPrintable(m_fixture->error()));
    QCOMPARE(storedCount(*client, "tabs") + storedCount(*client, "kept"), 20);
}

void TestE2eTabs::restoredTabsShowTheirTitles_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("opened");
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("文档%1").arg(i + 1);
    QTest::newRow("eleven of twenty, narrow") << many << 11;
    QTest::newRow("three, long titles at full width")
        << QStringList{QStringLiteral("二〇二六年第四季度销售数据汇总与分析报告"), QStringLiteral("会议纪要"),
                       QStringLiteral("Quarterly planning notes for the design team")}
        << 3;
}

// Restored tabs, loaded or not yet, show their stored titles as soon as the strip is there:
// the home tab's title and one for each restored tab are on the screen.
void TestE2eTabs::restoredTabsShowTheirTitles() {
    QFETCH(QStringList, stored);
    QFETCH(int, opened);
    QVERIFY2(m_fixture->signInOnce(), qPrintable(m_fixture->error()));
    auto client = m_fixture->client();
    QJsonArray tabs;
    for (int i = 0; i < stored.size(); ++i)
        tabs.append(QJsonObject{{"url", m_fixture->service().origin() + QStringLiteral("/doc/%1").arg(i + 1)},
                                {"title", stored.at(i)},
                                {"kind", i % 2 ? 10 : 3}});
    QVERIFY(storeTabs(
        *client, {{"user", QString::fromLatin1(ZebE2eFixture::kUserId)}, {"tabs", tabs}, {"current", 0}}));

    QVERIFY(client->start());
    const quint32 window = m_fixture->waitForMainWindow(*client);
    QVERIFY2(window, qPrintable(m_fixture->error()));
    QVERIFY(client->waitForLog(
        QStringLiteral("session restore: %1 of %2 tabs opened").arg(opened).arg(stored.size()), 60000));
    QTRY_COMPARE_WITH_TIMEOUT(titlesShown(window), 1 + opened, 30000);
    screenshotWhenAsked(QStringLiteral("titles-") + QString::number(opened));
    QVERIFY2(m_fixture->closeAndWait(*client), qPrintable(m_fixture->error()));
}

// The account stops being valid while a session is stored: the next start signs out without
// a word, keeping the tabs; the same user signs in again and gets them back.
void TestE2eTabs::silentExpiryKeepsTheTabsForTheNextSignIn() {
    QString why;
    {
        auto client = m_fixture->client();
        QVERIFY(client->start());
        QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
        QVERIFY2(m_fixture->signIn(*client), qPrintable(m_fixture->error()));
        const ZebCdpEndpoint endpoint(client->debugPort());
        ZebCdpTarget document;
        QVERIFY2(ZebE2eFlows::openDocument(endpoint, QStringLiteral("预算表.xlsx"), &document, &why),
                 qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(client->storedTabTitles(), QStringList{QStringLiteral("预算表")}, 60000);
        QVERIFY2(m_fixture->closeAndWait(*client), qPrintable(m_fixture->error()));
    }
    auto client = m_fixture->client();
    const QJsonObject stored = client->storedTabs();

    QVERIFY(m_fixture->setAccountValid(false));
    const QString before = client->log();
    QVERIFY(client->start());
    const quint32 login = m_fixture->waitForLoginWindow(*client);
    QVERIFY2(login, qPrintable(m_fixture->error()));
    QVERIFY(client->waitForLog(QStringLiteral("userManager receive logoutSucess"), 60000));
    QVERIFY(client->log().mid(before.size()).contains(QStringLiteral("userManager receive loginSuccess")));
    QTRY_COMPARE_WITH_TIMEOUT(ZebE2eX11::windowsOfProcess(client->pid()), QList<quint32>{login}, 30000);
    QCOMPARE(client->storedTabs(), stored);

    QVERIFY(m_fixture->setAccountValid(true));
    QVERIFY2(m_fixture->signIn(*client), qPrintable(m_fixture->error()));
    const ZebCdpEndpoint endpoint(client->debugPort());
    QTRY_COMPARE_WITH_TIMEOUT(int(documentPages(endpoint).size()), 1, ZebE2eFixture::kTimeoutMs);
    QCOMPARE(client->storedTabs().value("tabs"), stored.value("tabs"));
    QVERIFY2(m_fixture->closeAndWait(*client), qPrintable(m_fixture->error()));
}

int main(int argc, char** argv) {
    // A 1366 x 768 screen with openbox of its own, for the first show's geometry.
    const int onScreen = ZebE2eSession::runOnScreenOfItsOwn("1366x768x24", argc, argv);
    if (onScreen >= 0)
        return onScreen;
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TestE2eTabs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_tabs.moc"
