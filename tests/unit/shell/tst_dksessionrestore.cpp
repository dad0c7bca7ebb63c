// Session restore: what is written (and what never is), what a damaged list gives back,
// and a real main window's document tabs followed, kept across the window's end and
// opened again in a new window.
#include "dkheadtip.h"
#include "dkmultinavigation.h"
#include "dkpreferences.h"
#include "dksessionrestore.h"
#include "mainwindowfixture.h"

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Session = DkSessionRestore::Session;
using Tab = DkSessionRestore::Tab;

void mouseAt(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Drags the strip's item at index to the far left, past every other document tab.
void dragToFront(DkMultiNavigation* strip, int index) {
    const QPoint start = strip->itemAt(index)->geometry().center();
    mouseAt(strip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int x = start.x(); x > 0; x -= 7)
        mouseAt(strip, QEvent::MouseMove, QPoint(x, start.y()), Qt::LeftButton);
    mouseAt(strip, QEvent::MouseButtonRelease, QPoint(0, start.y()), Qt::NoButton);
}

QStringList titlesOf(const Session& session) {
    QStringList titles;
    for (const Tab& tab : session.tabs)
        titles << tab.title;
    return titles;
}

QStringList titlesOf(const QList<Tab>& tabs) {
    QStringList titles;
    for (const Tab& tab : tabs)
        titles << tab.title;
    return titles;
}

// A stored list of count document tabs "d0" … of user, the first one current.
void storeTabs(const QString& user, int count) {
    Session session;
    session.user = user;
    for (int i = 0; i < count; ++i)
        session.tabs.append({QStringLiteral("https://drive.example/doc/%1").arg(i),
                             QStringLiteral("d%1").arg(i), int(i % 2 ? TabPdf : TabTxt)});
    session.current = 0;
    DkAllCommon::setPreference("sessionTabs", DkSessionRestore::toJson(session).constData());
}

QStringList documentTitles() {
    QStringList titles;
    for (IDkTabWindow* tab : DkMultiWindowsManager::instance()->tabsInStripOrder())
        if (tab->mode() == 2)
            titles << tab->title();
    return titles;
}

} // namespace

class TestDkSessionRestore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storable_data();
    void storable();
    void roundTrip();
    void damagedList_data();
    void damagedList();
    void followsTheWindowAndRestores();
    void aLoadingTabIsStoredWithoutTitle();
    void signOutForgets();
    void theStripsRoomOpensTheRest_data();
    void theStripsRoomOpensTheRest();
    void kindIsTheTabsOwn();
    void onlyTheSameUserSeesTheTabs_data();
    void onlyTheSameUserSeesTheTabs();
    void settingTurnsItOff();

private:
    QTemporaryDir m_dir;
};

void TestDkSessionRestore::initTestCase() {
    QVERIFY(m_dir.isValid());
    DkAllCommon::setRootFolder(m_dir.path());
}

void TestDkSessionRestore::init() {
    DkAllCommon::setPreference("restoreSession", "true");
    DkSessionRestore::instance().clear();
}

void TestDkSessionRestore::storable_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("storable");
    QTest::newRow("document") << "http://127.0.0.1:8080/doc/7?icontype=word" << true;
    QTest::newRow("https") << "https://drive.example/doc/9" << true;
    QTest::newRow("autologin ticket")
        << "http://127.0.0.1:8080/api/v1/web/autologin?ticket=abc&next=%2F" << false;
    QTest::newRow("ticket elsewhere") << "https://drive.example/pay?ticket=abc" << false;
    QTest::newRow("ssid") << "https://drive.example/x?ssid=abc" << false;
    QTest::newRow("session id") << "https://drive.example/x?zeb_sid=abc" << false;
    QTest::newRow("random code, other case") << "https://drive.example/x?RandCode=1" << false;
    QTest::newRow("token") << "https://drive.example/x?a=1&token=2" << false;
    QTest::newRow("secret in the fragment") << "https://drive.example/x#access_token=2" << false;
    QTest::newRow("user and password") << "https://me:pw@drive.example/doc/1" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("blank") << "about:blank" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no host") << "http:///doc/1" << false;
}

void TestDkSessionRestore::storable() {
    QFETCH(QString, url);
    QFETCH(bool, storable);
    QCOMPARE(DkSessionRestore::isStorable(url), storable);
}

void TestDkSessionRestore::roundTrip() {
    const Session session{"7",
                          {{"https://d.example/doc/1?icontype=word", "计划.docx", 2},
                           {"https://d.example/doc/2?icontype=excel", "预算 \"表\".xlsx", 1}},
                          1,
                          {{"https://d.example/doc/3", "说明", 10}}};
    QCOMPARE(DkSessionRestore::fromJson(DkSessionRestore::toJson(session)), session);
    QCOMPARE(DkSessionRestore::fromJson(DkSessionRestore::toJson(Session())), Session());
}

void TestDkSessionRestore::damagedList_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("current");
    QTest::newRow("not JSON") << QByteArray("{tabs: [") << QStringList() << -1;
    QTest::newRow("an array") << QByteArray("[1,2]") << QStringList() << -1;
    QTest::newRow("tabs not a list") << QByteArray(R"({"tabs":"x","current":0})") << QStringList() << -1;
    QTest::newRow("current out of range")
        << QByteArray(R"({"tabs":[{"url":"https://d/doc/1","title":"a","kind":2}],"current":5})")
        << QStringList{"a"} << -1;
    QTest::newRow("a secret entry dropped, current follows")
        << QByteArray(R"({"tabs":[{"url":"https://d/x?ticket=1","title":"t","kind":2},)"
                      R"({"url":"https://d/doc/2","title":"b","kind":2}],"current":1})")
        << QStringList{"b"} << 0;
    QTest::newRow("the current entry dropped")
        << QByteArray(R"({"tabs":[{"url":"file:///x","title":"t","kind":2},)"
                      R"({"url":"https://d/doc/2","title":"b","kind":2}],"current":0})")
        << QStringList{"b"} << -1;
    QTest::newRow("bad kind and missing url")
        << QByteArray(R"({"tabs":[{"url":"https://d/doc/1","title":"a","kind":99},{"title":"b"},)"
                      R"({"url":"https://d/doc/3","title":"c","kind":"x"}],"current":2})")
        << QStringList{"c"} << 0;
    QTest::newRow("kept: bad and repeated entries dropped")
        << QByteArray(
               R"({"tabs":[{"url":"https://d/doc/1","title":"a","kind":2}],"current":0,"kept":[)"
               R"({"url":"https://d/doc/1","title":"a","kind":2},{"url":"javascript:1","title":"x"},)"
               R"({"url":"https://d/doc/4","title":"k","kind":3},{"url":"https://d/doc/4","title":"k"}]})")
        << QStringList{"a", "k"} << 0;
    QTest::newRow("a title saved while loading names nothing")
        << QByteArray(
               R"({"tabs":[{"url":"https://d/doc/1","title":"正在加载","kind":2}],"current":0,"kept":[)"
               R"({"url":"https://d/doc/2","title":"正在加载","kind":2}]})")
        << QStringList{"", ""} << 0;
}

void TestDkSessionRestore::damagedList() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, titles);
    QFETCH(int, current);
    const Session session = DkSessionRestore::fromJson(json);
    QCOMPARE(titlesOf(session) + titlesOf(session.kept), titles);
    QCOMPARE(session.current, current);
}

void TestDkSessionRestore::followsTheWindowAndRestores() {
    {
        MainWindowFixture f;
        QVERIFY(f.show());
        f.openHome();
        DkSessionRestore::instance().restore(QStringLiteral("u1"), true); // nothing stored yet
        f.openDocument(QStringLiteral("项目计划.docx"));
        FakeTabWindow* budget = f.openDocument(QStringLiteral("预算表.xlsx"));
        FakeTabWindow* notes = f.openDocument(QStringLiteral("会议记录.note"));
        auto* secret =
            new FakeTabWindow(QStringLiteral("https://drive.example/x?ticket=t"), 2, QStringLiteral("s"));
        QVERIFY(DkMultiWindowsManager::instance()->addTab(secret));
        DkMultiWindowsManager::instance()->activateTab(budget);
        f.settle();
        QCOMPARE(titlesOf(DkSessionRestore::stored()),
                 (QStringList{"项目计划.docx", "预算表.xlsx", "会议记录.note"}));
        QCOMPARE(DkSessionRestore::stored().current, 1);
        QCOMPARE(DkSessionRestore::stored().tabs.at(1).kind, int(TabExcel));
        QCOMPARE(DkSessionRestore::stored().user, QStringLiteral("u1"));

        // Strip order, not the order of opening.
        dragToFront(f.strip(), 3);
        f.settle();
        QCOMPARE(titlesOf(DkSessionRestore::stored()),
                 (QStringList{"会议记录.note", "项目计划.docx", "预算表.xlsx"}));
        QCOMPARE(DkSessionRestore::stored().current, 2);
        DkMultiWindowsManager::instance()->closeTab(notes);
        QCOMPARE(titlesOf(DkSessionRestore::stored()), (QStringList{"项目计划.docx", "预算表.xlsx"}));
        f.openDocument(QStringLiteral("会议记录.note"));
        DkMultiWindowsManager::instance()->activateTab(budget);
        QCOMPARE(titlesOf(DkSessionRestore::stored()),
                 (QStringList{"项目计划.docx", "预算表.xlsx", "会议记录.note"}));

        // The window goes at shut-down: its tabs going with it are not the user closing them.
        DkSessionRestore::instance().suspend();
    }
    QCOMPARE(titlesOf(DkSessionRestore::stored()),
             (QStringList{"项目计划.docx", "预算表.xlsx", "会议记录.note"}));
    const QByteArray written = DkAllCommon::getPreference("sessionTabs", "");
    QVERIFY(!written.contains("ticket"));

    // The next run: a new window, the home tab, then the stored tabs.
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    DkSessionRestore::instance().restore(QStringLiteral("u1"), true);
    QCOMPARE(documentTitles(), (QStringList{"项目计划.docx", "预算表.xlsx", "会议记录.note"}));
    IDkTabWindow* current = DkMultiWindowsManager::instance()->currentTab();
    QVERIFY(current);
    QCOMPARE(current->title(), QStringLiteral("预算表.xlsx"));
    for (IDkTabWindow* tab : DkMultiWindowsManager::instance()->tabs())
        if (tab->mode() == 2)
            QCOMPARE(static_cast<FakeTabWindow*>(tab)->loads, 1);
    // Restoring wrote back exactly what it found, and it follows the new window.
    QCOMPARE(DkAllCommon::getPreference("sessionTabs", ""), written);
    DkMultiWindowsManager::instance()->closeTab(current);
    QCOMPARE(titlesOf(DkSessionRestore::stored()), (QStringList{"项目计划.docx", "会议记录.note"}));
    DkSessionRestore::instance().suspend();
}

// A tab saved before its page has a title is stored without one: restored, it then takes
// the page's own title as the page reports it, where "正在加载" would stay for good.
void TestDkSessionRestore::aLoadingTabIsStoredWithoutTitle() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    DkSessionRestore::instance().restore(QStringLiteral("u1"), true);
    FakeTabWindow* tab = f.openDocument(QStringLiteral("正在加载"), true);
    QVERIFY(tab);
    QCOMPARE(titlesOf(DkSessionRestore::stored()), QStringList{QString()});
    tab->setTitle(QStringLiteral("周报"));
    DkMultiWindowsManager::instance()->updateTab(tab);
    QCOMPARE(titlesOf(DkSessionRestore::stored()), QStringList{QStringLiteral("周报")});
    DkSessionRestore::instance().suspend();
}

void TestDkSessionRestore::signOutForgets() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    DkSessionRestore::instance().restore(QStringLiteral("u1"), false);
    QVERIFY(f.openDocument(QStringLiteral("说明.txt")));
    QCOMPARE(DkSessionRestore::stored().tabs.size(), 1);
    DkSessionRestore::instance().clear();
    QCOMPARE(DkSessionRestore::stored(), Session());
    f.openDocument(QStringLiteral("草图.png")); // no longer followed until the next sign-in
    QCOMPARE(DkSessionRestore::stored(), Session());
}

void TestDkSessionRestore::settingTurnsItOff() {
    {
        MainWindowFixture f;
        QVERIFY(f.show());
        f.openHome();
        DkSessionRestore::instance().restore(QStringLiteral("u1"), false);
        QVERIFY(f.openDocument(QStringLiteral("说明.txt")));
        DkSessionRestore::instance().suspend();
    }
    QCOMPARE(DkSessionRestore::stored().tabs.size(), 1);
    DkAllCommon::setPreference("restoreSession", "false");
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    DkSessionRestore::instance().restore(QStringLiteral("u1"), true);
    QCOMPARE(documentTitles(), QStringList());
    f.openDocument(QStringLiteral("草图.png"));
    QCOMPARE(DkSessionRestore::stored(), Session()); // nothing kept while it is off
    DkSessionRestore::instance().suspend();
}

// More stored tabs than the strip holds (a maximised window's, opened again on a smaller
// screen): as many open as fit, with no tip; the rest stay stored and wait in the tab menu.
void TestDkSessionRestore::theStripsRoomOpensTheRest_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<int>("opened");
    // A 1161 px window: 876 px for the items, 876 / 11 >= 76 still takes one, 876 / 12 does not.
    QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 768) << 11;
    QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << 12;
}

void TestDkSessionRestore::theStripsRoomOpensTheRest() {
    QFETCH(QRect, screen);
    QFETCH(int, opened);
    storeTabs(QStringLiteral("u1"), 20);
    MainWindowFixture f;
    QVERIFY(f.show(screen));
    f.openHome();
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    DkSessionRestore::instance().restore(QStringLiteral("u1"), true);
    const QStringList open = documentTitles();
    QCOMPARE(open.size(), opened);
    QVERIFY(!manager->canAddTab());
    QVERIFY(f.window->findChild<DkHeadTip*>()->isHidden()); // no tip at start-up
    QCOMPARE(manager->waitingTabs().size(), 20 - opened);
    Session stored = DkSessionRestore::stored();
    QCOMPARE(titlesOf(stored.tabs), open);
    QStringList all;
    for (int i = 0; i < 20; ++i)
        all << QStringLiteral("d%1").arg(i);
    QCOMPARE(titlesOf(stored.tabs) + titlesOf(stored.kept), all); // every one still stored

    // Without room a waiting tab stays waiting; once the user closed one, it opens.
    const QString next = manager->waitingTabs().first().url;
    QVERIFY(!manager->openWaitingTab(next));
    QCOMPARE(manager->waitingTabs().size(), 20 - opened);
    manager->closeTab(manager->findTabByUrl(QStringLiteral("https://drive.example/doc/1")));
    QVERIFY(manager->openWaitingTab(next));
    QCOMPARE(manager->currentTab()->url(), next);
    QCOMPARE(manager->waitingTabs().size(), 20 - opened - 1);
    stored = DkSessionRestore::stored();
    QCOMPARE(stored.tabs.size() + stored.kept.size(), 19); // only the one the user closed went
    QVERIFY(stored.tabs.size() == opened && stored.kept.size() == 19 - opened);

    // The next start opens the waiting ones too, once there is room.
    DkSessionRestore::instance().suspend();
    MainWindowFixture wide;
    QVERIFY(wide.show(QRect(0, 0, 3000, 1000)));
    wide.window->resize(2600, 900); // a window the user made wider
    wide.settle();
    wide.openHome();
    DkSessionRestore::instance().restore(QStringLiteral("u1"), true);
    QCOMPARE(documentTitles().size(), 19);
    QVERIFY(manager->waitingTabs().isEmpty());
    DkSessionRestore::instance().suspend();
}

// The kind comes from the tab, not from its title, which has lost the file's suffix.
void TestDkSessionRestore::kindIsTheTabsOwn() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    DkSessionRestore::instance().restore(QStringLiteral("u1"), false);
    auto* pdf =
        new FakeTabWindow(QStringLiteral("https://drive.example/doc/9"), 2, QStringLiteral("报告"), TabPdf);
    QVERIFY(DkMultiWindowsManager::instance()->addTab(pdf));
    auto* txt =
        new FakeTabWindow(QStringLiteral("https://drive.example/doc/8"), 2, QStringLiteral("说明"), TabTxt);
    QVERIFY(DkMultiWindowsManager::instance()->addTab(txt));
    const Session stored = DkSessionRestore::stored();
    QCOMPARE(stored.tabs.size(), 2);
    QCOMPARE(stored.tabs.at(0).kind, int(TabPdf));
    QCOMPARE(stored.tabs.at(1).kind, int(TabTxt));
    DkSessionRestore::instance().suspend();

    MainWindowFixture next;
    QVERIFY(next.show());
    next.openHome();
    DkSessionRestore::instance().restore(QStringLiteral("u1"), true);
    QList<DkTabKind> kinds;
    for (IDkTabWindow* tab : DkMultiWindowsManager::instance()->tabsInStripOrder())
        if (tab->mode() == 2)
            kinds << tab->kind();
    QCOMPARE(kinds, (QList<DkTabKind>{TabPdf, TabTxt}));
    DkSessionRestore::instance().suspend();
}

void TestDkSessionRestore::onlyTheSameUserSeesTheTabs_data() {
    QTest::addColumn<QString>("storedUser");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("storedSignIn");
    QTest::addColumn<bool>("opened");
    QTest::newRow("same user signs in again") << "u1"
                                              << "u1" << false << true;
    QTest::newRow("same user, stored sign-in") << "u1"
                                               << "u1" << true << true;
    QTest::newRow("another user") << "u1"
                                  << "u2" << false << false;
    QTest::newRow("another user, stored sign-in") << "u1"
                                                  << "u2" << true << false;
    QTest::newRow("a list without user, stored sign-in") << ""
                                                         << "u2" << true << true;
    QTest::newRow("a list without user, new sign-in") << ""
                                                      << "u2" << false << false;
}

void TestDkSessionRestore::onlyTheSameUserSeesTheTabs() {
    QFETCH(QString, storedUser);
    QFETCH(QString, user);
    QFETCH(bool, storedSignIn);
    QFETCH(bool, opened);
    storeTabs(storedUser, 3);
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    DkSessionRestore::instance().restore(user, storedSignIn);
    QCOMPARE(documentTitles(), opened ? QStringList({"d0", "d1", "d2"}) : QStringList());
    // From now on the list is this user's.
    QCOMPARE(DkSessionRestore::stored().user, user);
    QCOMPARE(DkSessionRestore::stored().tabs.size(), opened ? 3 : 0);
    DkSessionRestore::instance().suspend();
}

QTEST_MAIN(TestDkSessionRestore)
#include "tst_dksessionrestore.moc"
