// The window manager's two switches, with the real windows and browsers that show nothing:
// a new window never hears of its first page here, so it is shown kPageWaitMs after its
// switch, and a second switch asked for before then meets a window still waiting.
#include "dkclientidentity.h"
#include "dkfolders.h"
#include "dkloginmainwindow.h"
#include "dkmainbrowser.h"
#include "dkmultiwindowsmanager.h"
#include "dkwindowmanager.h"

#include <QPointer>
#include <QtTest>

namespace {

enum Window { NoWindow, LoginWindow, MainWindow };

void switchTo(DkWindowManager& manager, int window) {
    if (window == LoginWindow)
        manager.switchToLoginWindow();
    else if (window == MainWindow)
        manager.switchToMainWindow();
}

QWidget* windowOf(const DkWindowManager& manager, int window) {
    if (window == LoginWindow)
        return manager.loginWindow();
    if (window == MainWindow)
        return manager.mainWindow();
    return nullptr;
}

bool isShown(const DkWindowManager& manager, int window) {
    const QWidget* widget = windowOf(manager, window);
    return widget && widget->isVisible();
}

} // namespace

class TestDkWindowManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void laterSwitchWins_data();
    void laterSwitchWins();
};

void TestDkWindowManager::initTestCase() {
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
}

void TestDkWindowManager::laterSwitchWins_data() {
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    const QList<QPair<int, const char*>> windows = {{LoginWindow, "login"}, {MainWindow, "main"}};
    const QList<QPair<int, const char*>> starts = {
        {NoWindow, "nothing shown"}, {LoginWindow, "login shown"}, {MainWindow, "main shown"}};
    for (const auto& start : starts) {
        for (const auto& first : windows) {
            for (const auto& second : windows) {
                QTest::addRow("%s, %s then %s", start.second, first.second, second.second)
                    << start.first << first.first << second.first;
            }
        }
    }
}

void TestDkWindowManager::laterSwitchWins() {
    QFETCH(int, shown);
    QFETCH(int, first);
    QFETCH(int, second);
    DkWindowManager manager;
    const auto end = qScopeGuard([&manager] { manager.uninit(); });
    switchTo(manager, shown);
    if (shown != NoWindow)
        QTRY_VERIFY(isShown(manager, shown));
    const QPointer<QWidget> before = windowOf(manager, shown);

    // Both before either new window could be shown.
    switchTo(manager, first);
    switchTo(manager, second);
    QVERIFY(shown == NoWindow || windowOf(manager, shown) == before);

    const int other = second == LoginWindow ? MainWindow : LoginWindow;
    QTRY_VERIFY(isShown(manager, second));
    QTRY_VERIFY(!windowOf(manager, other));
    // A window that was already shown stays the same window, and nothing replaces the one
    // that won once the other's wait would have ended.
    if (shown == second)
        QCOMPARE(windowOf(manager, second), before.data());
    const QPointer<QWidget> winner = windowOf(manager, second);
    QTRY_VERIFY_WITH_TIMEOUT(!before || before == winner, 5000);
    QCOMPARE(windowOf(manager, second), winner.data());
    QVERIFY(winner->isVisible());
    QCOMPARE(DkMultiWindowsManager::instance()->multiWindows() != nullptr, second == MainWindow);
}

QTEST_MAIN(TestDkWindowManager)
#include "tst_dkwindowmanager.moc"
