#include "dkmultiwindowsmanager.h"
#include "faketabwindow.h"
#include "idkmultiwindows.h"

#include <QTest>
#include <functional>

namespace {

/** A window that keeps its tabs in a list and refuses tabs past a limit. */
class ListWindow : public IDkMultiWindows {
public:
    ~ListWindow() { qDeleteAll(m_tabs); }

    void showMainWindow(QRect) override {}
    void reshow() override {}
    bool canAddTab() override { return m_tabs.size() < limit; }
    bool addTab(IDkTabWindow* tab) override {
        if (!canAddTab()) {
            ++tips;
            delete tab;
            return false;
        }
        m_tabs.append(tab);
        return true;
    }
    void addHomeTab(IDkTabWindow* tab) override { m_tabs.append(tab); }
    void activateTab(IDkTabWindow* tab) override {
        if (m_tabs.contains(tab))
            m_current = tab;
        ++activations;
    }
    void closeTab(IDkTabWindow* tab) override {
        if (m_tabs.removeOne(tab))
            delete tab;
        if (m_current == tab)
            m_current = nullptr;
    }
    void updateTab(IDkTabWindow*) override { ++updates; }
    void setWindowTitle(const QString&) override {}
    void deleteLater() override {}
    void closeAllTabs() override {}
    void hide() override {}
    void showTooManyTabsTip() override { ++tips; }
    int showExpireTip() override { return 7; }
    QList<IDkTabWindow*> tabs() override { return m_tabs; }
    IDkTabWindow* currentTab() override { return m_current; }

    int limit = 100;
    int tips = 0;
    int activations = 0;
    int updates = 0;

private:
    QList<IDkTabWindow*> m_tabs;
    IDkTabWindow* m_current = nullptr;
};

} // namespace

class TestDkMultiWindowsManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { DkMultiWindowsManager::instance()->setMultiWindows(nullptr); }

    void urls();
    void withoutWindow_data();
    void withoutWindow();
    void addTabWithoutWindowDeletesIt();
    void openNewTab_data();
    void openNewTab();
    void forwards();
    void findOperations();
    void interfaceAnswersQobjectCast();
};

void TestDkMultiWindowsManager::urls() {
    const QString home = DkMultiWindowsManager::homeUrl();
    const QUrl homeUrl(home);
    QCOMPARE(homeUrl.path(), QStringLiteral("/"));
    QCOMPARE(homeUrl.query(), QStringLiteral("from=loft&v=1.5&channel=12070"));
    QVERIFY(homeUrl.scheme() == "https" || homeUrl.scheme() == "http");

    const QUrl account(DkMultiWindowsManager::accountUrl());
    QCOMPARE(account.path(), QStringLiteral("/usercenter/apps"));
    QCOMPARE(account.query(), QStringLiteral("hide=logout"));
    QVERIFY(!account.host().isEmpty());
}

// A window that was registered and has gone (sign-out, shut-down) is never reached again.
void TestDkMultiWindowsManager::withoutWindow_data() {
    using Call = std::function<bool(DkMultiWindowsManager*, FakeTabWindow*, ListWindow*)>;
    QTest::addColumn<Call>("call");
    QTest::newRow("addHomeTab null") << Call(
        [](auto* m, auto*, auto* w) { return !m->addHomeTab(nullptr) && w->tabs().size() == 1; });
    QTest::newRow("closeTab") << Call([](auto* m, auto* t, auto* w) {
        m->closeTab(t);
        return w->tabs().contains(t); // not closed, not deleted
    });
    QTest::newRow("updateTab") << Call([](auto* m, auto* t, auto* w) {
        m->updateTab(t);
        return w->updates == 0;
    });
    QTest::newRow("activateTab") << Call([](auto* m, auto* t, auto* w) {
        m->activateTab(t);
        return w->activations == 0 && w->currentTab() == nullptr;
    });
    QTest::newRow("reloadTab") << Call([](auto* m, auto* t, auto*) {
        m->reloadTab(t);
        return t->reloads == 0;
    });
    QTest::newRow("currentTab") << Call([](auto* m, auto*, auto*) { return m->currentTab() == nullptr; });
    QTest::newRow("canAddTab") << Call([](auto* m, auto*, auto*) { return !m->canAddTab(); });
    QTest::newRow("showTooManyTabsTip") << Call([](auto* m, auto*, auto* w) {
        m->showTooManyTabsTip();
        return w->tips == 0;
    });
    QTest::newRow("showExpireTip") << Call([](auto* m, auto*, auto*) { return m->showExpireTip() == 0; });
    QTest::newRow("tabs") << Call([](auto* m, auto*, auto*) { return m->tabs().isEmpty(); });
    QTest::newRow("findHomeTab") << Call([](auto* m, auto*, auto*) { return !m->findHomeTab(); });
    QTest::newRow("findAccountTab") << Call([](auto* m, auto*, auto*) { return !m->findAccountTab(); });
    QTest::newRow("findTabByUrl") << Call([](auto* m, auto* t, auto*) { return !m->findTabByUrl(t->url()); });
    QTest::newRow("openHomeTab") << Call([](auto* m, auto*, auto* w) {
        const int before = FakeTabWindow::destroyed;
        m->openHomeTab();
        // Nothing was created and thrown away.
        return FakeTabWindow::destroyed == before && m->tabs().isEmpty() && w->tabs().size() == 1;
    });
    QTest::newRow("openAccountTab") << Call([](auto* m, auto*, auto* w) {
        const int before = FakeTabWindow::destroyed;
        m->openAccountTab();
        return FakeTabWindow::destroyed == before && m->tabs().isEmpty() && w->tabs().size() == 1;
    });
    QTest::newRow("openNewTab") << Call([](auto* m, auto*, auto* w) {
        const int before = FakeTabWindow::destroyed;
        DkNewTab home{QStringLiteral("https://x.example/"), 0, QStringLiteral("home"), TabHome};
        home.home = true;
        return !m->openNewTab(home) && FakeTabWindow::destroyed == before && w->tabs().size() == 1;
    });
}

void TestDkMultiWindowsManager::withoutWindow() {
    using Call = std::function<bool(DkMultiWindowsManager*, FakeTabWindow*, ListWindow*)>;
    QFETCH(Call, call);
    auto* manager = DkMultiWindowsManager::instance();
    ListWindow window;
    auto* tab = new FakeTabWindow(QStringLiteral("https://x.example/doc"), 2);
    manager->setMultiWindows(&window);
    QVERIFY(manager->addTab(tab));
    manager->setMultiWindows(nullptr);
    QVERIFY(call(manager, tab, &window));
    QCOMPARE(tab->loads, 0);
}

void TestDkMultiWindowsManager::addTabWithoutWindowDeletesIt() {
    auto* manager = DkMultiWindowsManager::instance();
    QPointer<FakeTabWindow> tab = new FakeTabWindow(QStringLiteral("u"), 2);
    QVERIFY(!manager->addTab(tab));
    QVERIFY(tab.isNull());
    QPointer<FakeTabWindow> home = new FakeTabWindow(QStringLiteral("h"), 0);
    QVERIFY(!manager->addHomeTab(home));
    QVERIFY(home.isNull());
}

void TestDkMultiWindowsManager::openNewTab_data() {
    QTest::addColumn<bool>("home");
    QTest::addColumn<bool>("room");
    QTest::addColumn<bool>("askRoomFirst");
    QTest::addColumn<bool>("tipWhenNoRoom");
    QTest::addColumn<bool>("activate");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("tips");
    QTest::addColumn<int>("thrownAway");
    QTest::newRow("document") << false << true << true << true << true << true << 0 << 0;
    QTest::newRow("document, not made current") << false << true << true << true << false << true << 0 << 0;
    QTest::newRow("document without room") << false << false << true << true << true << false << 1 << 0;
    QTest::newRow("document without room, kept for later")
        << false << false << true << false << true << false << 0 << 0;
    QTest::newRow("document without room, the window refuses it")
        << false << false << false << true << true << false << 1 << 1;
    QTest::newRow("home without room") << true << false << true << true << true << true << 0 << 0;
}

// The one way a new tab opens: made, added, loaded, made current as asked; without room
// refused before anything is made or by the window, the home tab aside.
void TestDkMultiWindowsManager::openNewTab() {
    QFETCH(bool, home);
    QFETCH(bool, room);
    QFETCH(bool, askRoomFirst);
    QFETCH(bool, tipWhenNoRoom);
    QFETCH(bool, activate);
    QFETCH(bool, opened);
    QFETCH(int, tips);
    QFETCH(int, thrownAway);
    ListWindow window;
    auto* manager = DkMultiWindowsManager::instance();
    manager->setMultiWindows(&window);
    auto* first = new FakeTabWindow(QStringLiteral("https://x.example/first"), 2);
    QVERIFY(manager->addTab(first));
    manager->activateTab(first);
    window.limit = room ? 100 : 1;
    const int destroyedBefore = FakeTabWindow::destroyed;

    const QString url = QStringLiteral("https://x.example/new");
    DkNewTab newTab{url, home ? 0 : 2, QStringLiteral("new.docx"), TabWord};
    newTab.home = home;
    newTab.askRoomFirst = askRoomFirst;
    newTab.tipWhenNoRoom = tipWhenNoRoom;
    newTab.activate = activate;
    IDkTabWindow* tab = manager->openNewTab(newTab);

    QCOMPARE(tab != nullptr, opened);
    QCOMPARE(window.tips, tips);
    QCOMPARE(FakeTabWindow::destroyed, destroyedBefore + thrownAway);
    QCOMPARE(manager->tabs().size(), opened ? 2 : 1);
    QCOMPARE(manager->currentTab(), opened && activate ? tab : first);
    if (!opened)
        return;
    QCOMPARE(manager->findTabByUrl(url), tab);
    auto* fake = dynamic_cast<FakeTabWindow*>(tab);
    QVERIFY(fake);
    QCOMPARE(fake->loads, 1);
    QCOMPARE(fake->mode(), home ? 0 : 2);
    QCOMPARE(fake->title(), QStringLiteral("new.docx"));
    QCOMPARE(fake->kind(), TabWord);
}

void TestDkMultiWindowsManager::forwards() {
    ListWindow window;
    auto* manager = DkMultiWindowsManager::instance();
    manager->setMultiWindows(&window);
    auto* tab = new FakeTabWindow(QStringLiteral("u"), 2);
    QVERIFY(manager->addTab(tab));
    manager->activateTab(tab);
    QCOMPARE(manager->currentTab(), tab);
    manager->reloadTab(tab);
    QCOMPARE(tab->reloads, 1);
    manager->reloadTab(nullptr);
    QCOMPARE(manager->showExpireTip(), 7);
    QVERIFY(manager->canAddTab());
    window.limit = 1;
    QVERIFY(!manager->canAddTab());
    manager->closeTab(tab);
    QVERIFY(manager->tabs().isEmpty());
    QCOMPARE(manager->currentTab(), nullptr);
}

void TestDkMultiWindowsManager::findOperations() {
    ListWindow window;
    auto* manager = DkMultiWindowsManager::instance();
    manager->setMultiWindows(&window);
    auto* doc = new FakeTabWindow(QStringLiteral("https://d.example/a?x=1"), 2);
    auto* account = new FakeTabWindow(DkMultiWindowsManager::accountUrl(), 1);
    auto* home = new FakeTabWindow(QStringLiteral("https://d.example/"), 0);
    auto* secondHome = new FakeTabWindow(QStringLiteral("https://d.example/"), 0);
    manager->addTab(doc);
    manager->addTab(account);
    manager->addHomeTab(home);
    manager->addHomeTab(secondHome);
    QCOMPARE(manager->findHomeTab(), home);
    QCOMPARE(manager->findAccountTab(), account);
    QCOMPARE(manager->findTabByUrl(QStringLiteral("https://d.example/a?x=1")), doc);
    QCOMPARE(manager->findTabByUrl(QStringLiteral("https://d.example/a?x=2")), nullptr);
    QCOMPARE(manager->findTabByUrl(QStringLiteral("https://d.example/a")), nullptr);
    QCOMPARE(manager->findTabByUrl(QStringLiteral("https://d.example/")), home);
}

void TestDkMultiWindowsManager::interfaceAnswersQobjectCast() {
    FakeTabWindow tab(QStringLiteral("u"), 1);
    QObject* object = &tab;
    QCOMPARE(qobject_cast<IDkTabWindow*>(object), static_cast<IDkTabWindow*>(&tab));
    QObject plain;
    QCOMPARE(qobject_cast<IDkTabWindow*>(&plain), nullptr);
}

QTEST_MAIN(TestDkMultiWindowsManager)
#include "tst_dkmultiwindowsmanager.moc"
