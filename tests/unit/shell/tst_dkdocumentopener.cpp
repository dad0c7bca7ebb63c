// The document a link names, opened in a main window reduced to its tab stack: at once, after
// the sign-in, in the tab that already shows it, and not at all without room.
#include "dkdocumentlink.h"
#include "dkdocumentopener.h"
#include "dkmultiwindowsmanager.h"
#include "dksettings.h"
#include "fakemultiwindows.h"
#include "faketabwindow.h"

#include <QtTest>

// The opener and the window manager are single instances that outlive each test. So each test
// decides for itself when the fake window is handed to the manager: before open for a client that
// is signed in, after it for one that still waits.
class TestDkDocumentOpener : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensAtOnceInTheMainWindow();
    void waitsForTheSignIn();
    void theLastLinkWins();
    void makesTheTabThatShowsItCurrent();
    void withoutRoomShowsTheTip();
    void refusesWhatIsNotADocumentId();

private:
    // Null when there is no current tab or it is of another type, so tests check the result before
    // they use it.
    static FakeTabWindow* current(FakeMultiWindows& window) {
        return dynamic_cast<FakeTabWindow*>(window.currentTab());
    }
    std::unique_ptr<FakeMultiWindows> m_window;
    QString m_drive;
};

void TestDkDocumentOpener::init() {
    m_drive = DkAllCommon::driveOrigin();
    m_window = std::make_unique<FakeMultiWindows>();
    // The window starts with its home tab and is not yet known to the manager. One tab is
    // therefore the count when nothing was opened, and two after one document.
    m_window->addHomeTab(new FakeTabWindow(m_drive + QStringLiteral("/?from=loft"), 0));
}

void TestDkDocumentOpener::cleanup() {
    // Taken from the manager before the window is destroyed, so that the manager is not left with
    // a pointer to a window that is gone.
    DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
    m_window.reset();
    // An id still waiting here would be opened by the next test's window.
    QVERIFY(DkDocumentOpener::instance().pending().isEmpty());
}

void TestDkDocumentOpener::opensAtOnceInTheMainWindow() {
    DkMultiWindowsManager::instance()->setMultiWindows(m_window.get());
    DkDocumentOpener::instance().open(QStringLiteral("31"));
    QCOMPARE(m_window->tabs().size(), 2);
    FakeTabWindow* tab = current(*m_window);
    QVERIFY(tab);
    QCOMPARE(tab->url(), m_drive + QStringLiteral("/doc/31"));
    // A new tab loads its address exactly once.
    QCOMPARE(tab->loads, 1);
    // Named by its page, as a link in a page that names no file.
    QCOMPARE(tab->title(), QString());
    QCOMPARE(tab->mode(), 1);
}

void TestDkDocumentOpener::waitsForTheSignIn() {
    // No window is registered yet, so the id is kept instead of opened.
    DkDocumentOpener::instance().open(QStringLiteral("31"));
    QCOMPARE(DkDocumentOpener::instance().pending(), QStringLiteral("31"));
    // A sign-in with no main window yet keeps it waiting.
    DkDocumentOpener::instance().signedIn();
    QCOMPARE(DkDocumentOpener::instance().pending(), QStringLiteral("31"));
    DkMultiWindowsManager::instance()->setMultiWindows(m_window.get());
    DkDocumentOpener::instance().signedIn();
    QVERIFY(DkDocumentOpener::instance().pending().isEmpty());
    QVERIFY(current(*m_window));
    QCOMPARE(current(*m_window)->url(), m_drive + QStringLiteral("/doc/31"));
    // Once: the next sign-in opens nothing more.
    DkDocumentOpener::instance().signedIn();
    QCOMPARE(m_window->tabs().size(), 2);
}

void TestDkDocumentOpener::theLastLinkWins() {
    // Both links come before there is a window. Only one id can wait, so 2 replaces 1 and a single
    // document tab is opened.
    DkDocumentOpener::instance().open(QStringLiteral("1"));
    DkDocumentOpener::instance().open(QStringLiteral("2"));
    DkMultiWindowsManager::instance()->setMultiWindows(m_window.get());
    DkDocumentOpener::instance().signedIn();
    QCOMPARE(m_window->tabs().size(), 2);
    QCOMPARE(current(*m_window)->url(), m_drive + QStringLiteral("/doc/2"));
}

void TestDkDocumentOpener::makesTheTabThatShowsItCurrent() {
    // Opened from the home page, with its kind in the query.
    auto* shown =
        new FakeTabWindow(m_drive + QStringLiteral("/doc/31?icontype=word"), 2, QStringLiteral("计划.docx"));
    QVERIFY(m_window->addTab(shown));
    // This address begins with the whole of the wanted one, /doc/31, and must not be taken for it.
    QVERIFY(m_window->addTab(
        new FakeTabWindow(m_drive + QStringLiteral("/doc/310"), 2, QStringLiteral("x.txt"))));
    // The home tab is made current first; otherwise the document's tab would not visibly have been
    // switched to.
    m_window->activateTab(m_window->tabs().first());
    DkMultiWindowsManager::instance()->setMultiWindows(m_window.get());
    DkDocumentOpener::instance().open(QStringLiteral("31"));
    QCOMPARE(m_window->tabs().size(), 3);
    QCOMPARE(current(*m_window), shown);
    // Switching to the tab must not load the page again, which could disturb work in it.
    QCOMPARE(shown->loads, 0);
}

void TestDkDocumentOpener::withoutRoomShowsTheTip() {
    m_window->room = 1; // the home tab alone
    DkMultiWindowsManager::instance()->setMultiWindows(m_window.get());
    DkDocumentOpener::instance().open(QStringLiteral("31"));
    QCOMPARE(m_window->tabs().size(), 1);
    // The user is told once, and the id is dropped rather than kept, so a later sign-in does not
    // open it unexpectedly.
    QCOMPARE(m_window->tooManyTips, 1);
    QVERIFY(DkDocumentOpener::instance().pending().isEmpty());
}

void TestDkDocumentOpener::refusesWhatIsNotADocumentId() {
    DkMultiWindowsManager::instance()->setMultiWindows(m_window.get());
    // An empty id, a letter after a digit, a path, and an id one digit over the limit: none of
    // them may open a tab.
    for (const QString& bad : {QString(), QStringLiteral("7a"), QStringLiteral("../8"),
                               QString(DkDocumentLink::kMaxIdDigits + 1, QLatin1Char('9'))})
        DkDocumentOpener::instance().open(bad);
    QCOMPARE(m_window->tabs().size(), 1);
    // Without a window an id would normally be kept waiting, so this shows that it is checked
    // before it is stored.
    DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
    DkDocumentOpener::instance().open(QStringLiteral("x"));
    QVERIFY(DkDocumentOpener::instance().pending().isEmpty());
}

QTEST_MAIN(TestDkDocumentOpener)
#include "tst_dkdocumentopener.moc"
