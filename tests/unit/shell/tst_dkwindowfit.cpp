// Both windows on a 1920 x 1080 screen at a scale where their minimum sizes are larger than
// their first show (1.5 and 2; the test runs once per scale, see CMakeLists.txt): each comes at
// its first-show geometry, wholly on the screen, with the minimum's numbers kept where they fit.
#include "dkclientidentity.h"
#include "dkdisplayscale.h"
#include "dkfolders.h"
#include "dklogincontentview.h"
#include "dkloginmainwindow.h"
#include "dkloginrules.h"
#include "dkmainbrowser.h"
#include "dkmainbrowserrules.h"
#include "dkwindowmanager.h"

#include <QDir>
#include <QScreen>
#include <QStackedWidget>
#include <QtTest>

using DkAllCommon::dpiScaled;

class TestDkWindowFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainWindow();
    void loginWindow();
};

void TestDkWindowFit::initTestCase() {
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
    qInfo() << "dpiScaled(1)" << dpiScaled(1.0);
    QVERIFY(dpiScaled(1.0) >= 1.5);
}

void TestDkWindowFit::mainWindow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    DkWindowManager manager;
    const auto end = qScopeGuard([&manager] { manager.uninit(); });
    manager.switchToMainWindow();
    QTRY_VERIFY(manager.mainWindow() && manager.mainWindow()->isVisible());
    const QWidget* window = manager.mainWindow();
    const QRect expected = DkMainBrowserRules::firstShowGeometry(screen->geometry(), dpiScaled(1.0));
    QCOMPARE(window->geometry(), expected);
    QVERIFY(screen->availableGeometry().contains(window->frameGeometry()));
    // The rule's width fits at 1.5 and stays; its height does not and gives way.
    const int ruleWidth = int(dpiScaled(1028));
    QCOMPARE(window->minimumWidth(), qMin(ruleWidth, expected.width()));
    QCOMPARE(window->minimumHeight(), qMin(int(dpiScaled(688)), expected.height()));
}

void TestDkWindowFit::loginWindow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    DkWindowManager manager;
    const auto end = qScopeGuard([&manager] { manager.uninit(); });
    manager.switchToLoginWindow();
    QTRY_VERIFY(manager.loginWindow() && manager.loginWindow()->isVisible());
    DkLoginMainWindow* window = manager.loginWindow();
    const QRect expected =
        DkLoginRules::loginWindowGeometry(screen->geometry(), int(dpiScaled(1019)), int(dpiScaled(791)));
    QCOMPARE(window->geometry(), expected);
    QVERIFY(screen->availableGeometry().contains(window->frameGeometry()));
    window->grab().save(
        QDir::temp().filePath(QStringLiteral("tst_dkwindowfit-login-scale%1.png").arg(dpiScaled(1.0))));
    // The login pages keep their width inside the window; the logo's panel gave way.
    const QWidget* pages = window->contentView()->pages();
    const QRect placed(pages->mapTo(window, QPoint(0, 0)), pages->size());
    QVERIFY2(placed.left() >= 0 && placed.right() < window->width(),
             qPrintable(QStringLiteral("pages at x %1..%2 in a window %3 wide")
                            .arg(placed.left())
                            .arg(placed.right())
                            .arg(window->width())));
}

QTEST_MAIN(TestDkWindowFit)
#include "tst_dkwindowfit.moc"
