#include "dkclientidentity.h"
#include "dkexpiretipdialog.h"
#include "dkfolders.h"
#include "dkheadtip.h"
#include "dklog.h"
#include "dkmasklabel.h"
#include "dkmultitab.h"
#include "mainwindowfixture.h"
#include "zebtesthttpserver.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

QByteArray pngOf(const QColor& colour) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor centreOf(const QLabel* label) {
    const QImage image = label->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestDkMainBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void construction();
    void firstShowGeometry();
    void secondShowKeepsPlace();
    void emptyWindow();
    void homeTabOnce();
    void accountTabOnce();
    void tabsKeepAddingOrder();
    void closeTabActivation_data();
    void closeTabActivation();
    void closeButtonClosesItsTab();
    void refusedTabIsDeleted();
    void refusedAccountTabIsDeleted();
    void updateTabRefreshesItem();
    void closeAllTabs();
    void stripOrderAndChangeSignal();
    void borderResizingNotifiesCurrentTab();
    void avatarArrives();
    void avatarAfterWindowGone();
    void headImageMenuOnlyWhenSignedIn();
    void expireTipOverTheWindow();
    void windowDeletedWithTabs();
    void ownWindowsOnlyWhereAsked();
};

void TestDkMainBrowser::initTestCase() {
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
}

void TestDkMainBrowser::construction() {
    MainWindowFixture f;
    DkMainBrowser* w = f.window.get();
    QCOMPARE(w->objectName(), QStringLiteral("DkMainBrowser"));
    QCOMPARE(w->windowTitle(), QStringLiteral("ZEB 文档"));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w->minimumSize(), QSize(1028, 688));
    QCOMPARE(f.strip()->objectName(), QStringLiteral("tabNavigation"));
    QCOMPARE(f.strip()->height(), 44);
    QCOMPARE(w->tabContent()->objectName(), QStringLiteral("tabContent"));
    QVERIFY(w->headTip()->isHidden());
    QVERIFY(w->expireDialog()->isHidden());
    QCOMPARE(w->expireDialog()->parent(), nullptr);
    const QMargins margins = w->layout()->contentsMargins();
    QCOMPARE(margins, QMargins(1, 0, 0, 0));
}

void TestDkMainBrowser::firstShowGeometry() {
    MainWindowFixture f;
    QFile::remove(DkAllCommon::getLogFilePath());
    QVERIFY(f.show(QRect(0, 0, 1920, 1080)));
    QCOMPARE(f.window->geometry(), QRect(360, 81, 1200, 918));
    QFile log(DkAllCommon::getLogFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    for (const char* line :
         {"showMainWindow dpiScaled:1", "currentScreen width:1920, height:1080", "currentScreen x:0, y:0",
          "showMainWindow width:1200, height:918", "showMainWindow x: 360, y:81"})
        QVERIFY2(text.contains(QLatin1String(line)), line);
}

void TestDkMainBrowser::secondShowKeepsPlace() {
    MainWindowFixture f;
    QVERIFY(f.show(QRect(0, 0, 1920, 1080)));
    f.window->hide();
    f.window->showMainWindow(QRect(-1366, 0, 1366, 768));
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QCOMPARE(f.window->geometry(), QRect(360, 81, 1200, 918));

    // The user's own place survives a reshow.
    f.window->setGeometry(100, 50, 1100, 700);
    f.window->reshow();
    QCOMPARE(f.window->geometry(), QRect(100, 50, 1100, 700));
    f.window->showWithFade();
    QCOMPARE(f.window->geometry(), QRect(100, 50, 1100, 700));
}

void TestDkMainBrowser::emptyWindow() {
    MainWindowFixture f;
    QCOMPARE(f.window->currentTab(), nullptr);
    QVERIFY(f.window->tabs().isEmpty());
    QCOMPARE(f.strip()->count(), 0);
    // Naming tabs the window does not hold changes nothing.
    FakeTabWindow stranger(QStringLiteral("x"), 2);
    f.window->activateTab(&stranger);
    f.window->closeTab(&stranger);
    f.window->updateTab(&stranger);
    QCOMPARE(f.window->currentTab(), nullptr);
    QCOMPARE(f.strip()->removeItem(&stranger), -1);
}

void TestDkMainBrowser::homeTabOnce() {
    MainWindowFixture f;
    QVERIFY(f.show());
    FakeTabWindow* home = f.openHome();
    QVERIFY(home);
    QCOMPARE(home->loads, 1);
    QCOMPARE(home->title(), QStringLiteral("Corvane文档"));
    QCOMPARE(f.window->currentTab(), home);
    DkMultiWindowsManager::instance()->openHomeTab();
    QCOMPARE(f.window->tabs().size(), 1);
    QCOMPARE(f.strip()->count(), 1);
    QCOMPARE(home->loads, 1);

    DkNavigationItem* item = f.item(0);
    QVERIFY(!item->isClosable());
    QVERIFY(item->closeButton()->isHidden());
    QCOMPARE(item->width(), DkMultiNavigation::homeTabWidth());
    QCOMPARE(item->minimumWidth(), item->maximumWidth());
    QCOMPARE(item->text(), QStringLiteral("Corvane文档"));
    QCOMPARE(item->iconPath(), tabIconPath(TabHome));
    QVERIFY(item->isSelected());
    QCOMPARE(f.strip()->mainLayout()->indexOf(item), 1);
}

void TestDkMainBrowser::accountTabOnce() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    FakeTabWindow* doc = f.openDocument(QStringLiteral("a"));
    DkMultiWindowsManager::instance()->openAccountTab();
    QCOMPARE(f.window->tabs().size(), 3);
    auto* account = static_cast<FakeTabWindow*>(f.window->tabs().at(2));
    QCOMPARE(account->url(), DkMultiWindowsManager::accountUrl());
    QCOMPARE(account->mode(), 1);
    QCOMPARE(account->loads, 1);
    QCOMPARE(f.window->currentTab(), account);

    f.window->activateTab(doc);
    DkMultiWindowsManager::instance()->openAccountTab();
    QCOMPARE(f.window->tabs().size(), 3);
    QCOMPARE(f.strip()->count(), 3);
    QCOMPARE(account->loads, 1);
    QCOMPARE(f.window->currentTab(), account);
    QVERIFY(f.item(2)->isSelected());
    QVERIFY(!f.item(1)->isSelected());
}

void TestDkMainBrowser::tabsKeepAddingOrder() {
    MainWindowFixture f;
    QVERIFY(f.show());
    FakeTabWindow* a = f.openDocument(QStringLiteral("a"));
    FakeTabWindow* home = f.openHome();
    FakeTabWindow* b = f.openDocument(QStringLiteral("b"), true);
    // The stack keeps the order of adding; the strip always starts with the home item.
    QCOMPARE(f.window->tabs(), (QList<IDkTabWindow*>{a, home, b}));
    QCOMPARE(f.strip()->stripTabs(), (QList<IDkTabWindow*>{home, a, b}));
    QVERIFY(f.item(2)->isLoadingShown());
    QVERIFY(f.item(2)->iconPath().isEmpty());
    QVERIFY(!f.item(1)->isLoadingShown());
    QCOMPARE(f.item(1)->minimumWidth(), DkMultiNavigation::minTabWidth());
    QCOMPARE(f.item(1)->maximumWidth(), DkMultiNavigation::maxTabWidth());
    for (int i = 0; i < f.strip()->count(); ++i)
        QCOMPARE(f.strip()->mainLayout()->indexOf(f.item(i)), i + 1);

    // The same tab handed over twice stays one tab.
    QVERIFY(DkMultiWindowsManager::instance()->addTab(a));
    DkMultiWindowsManager::instance()->addHomeTab(home);
    QCOMPARE(f.window->tabs(), (QList<IDkTabWindow*>{a, home, b}));
    QCOMPARE(f.strip()->count(), 3);
    QPointer<FakeTabWindow> closed = a;
    DkMultiWindowsManager::instance()->closeTab(a);
    QVERIFY(closed.isNull());
    QCOMPARE(f.strip()->stripTabs(), (QList<IDkTabWindow*>{home, b}));
}

void TestDkMainBrowser::closeTabActivation_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("expectedCurrent"); // strip index after the close
    QTest::newRow("current at 3: its left neighbour") << 3 << 3 << 2;
    QTest::newRow("current at 4, the last") << 4 << 4 << 3;
    QTest::newRow("current at 1: the home tab") << 1 << 1 << 0;
    QTest::newRow("current at 0: the new first") << 0 << 0 << 0;
    QTest::newRow("not current: no change") << 1 << 3 << 1;
    QTest::newRow("not current, left of it") << 4 << 2 << 3;
}

void TestDkMainBrowser::closeTabActivation() {
    QFETCH(int, current);
    QFETCH(int, closed);
    QFETCH(int, expectedCurrent);
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    for (const char* name : {"a", "b", "c", "d"})
        f.openDocument(QLatin1String(name));
    QCOMPARE(f.strip()->count(), 5);
    f.window->activateTab(f.strip()->tabAt(current));
    QList<IDkTabWindow*> after = f.strip()->stripTabs();
    after.removeAt(closed);
    IDkTabWindow* expected = after.at(expectedCurrent);
    QPointer<FakeTabWindow> victim = static_cast<FakeTabWindow*>(f.strip()->tabAt(closed));
    DkMultiWindowsManager::instance()->closeTab(victim);
    QVERIFY(victim.isNull());
    QCOMPARE(f.strip()->count(), 4);
    QCOMPARE(f.window->tabs().size(), 4);
    QCOMPARE(f.window->currentTab(), expected);
    QVERIFY(f.item(expectedCurrent)->isSelected());
}

void TestDkMainBrowser::closeButtonClosesItsTab() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    QPointer<FakeTabWindow> a = f.openDocument(QStringLiteral("a"));
    FakeTabWindow* b = f.openDocument(QStringLiteral("b"));
    f.settle();
    QTest::mouseClick(f.item(1)->closeButton(), Qt::LeftButton);
    QVERIFY(a.isNull());
    QCOMPARE(f.strip()->stripTabs().size(), 2);
    QCOMPARE(f.window->currentTab(), b);
}

void TestDkMainBrowser::refusedTabIsDeleted() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    // 1199 - 28 - 108 - 148 = 915 pixels: 915 / 13 = 70 is below 76 once 13 items are there.
    int opened = 0;
    while (f.window->canAddTab() && opened < 40) {
        QVERIFY(f.openDocument(QString::number(opened)));
        ++opened;
    }
    QCOMPARE(f.strip()->count(), 13);
    IDkTabWindow* current = f.window->currentTab();
    QPointer<FakeTabWindow> refused = new FakeTabWindow(QStringLiteral("https://drive.example/doc/late"), 2);
    QVERIFY(!DkMultiWindowsManager::instance()->addTab(refused));
    QVERIFY(refused.isNull());
    QCOMPARE(f.strip()->count(), 13);
    QCOMPARE(f.window->tabs().size(), 13);
    QCOMPARE(f.window->currentTab(), current);
    QVERIFY(f.window->headTip()->isVisible());
    QCOMPARE(f.window->headTip()->text(), QStringLiteral("已打开较多文档，请关闭部分文档后重试"));
    // A tab that is neither in the stack nor on screen: no top-level window was left behind.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<FakeTabWindow*>(top) || top->parent());
}

void TestDkMainBrowser::refusedAccountTabIsDeleted() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    while (f.window->canAddTab())
        QVERIFY(f.openDocument(QString::number(f.strip()->count())));
    const int before = FakeTabWindow::destroyed;
    IDkTabWindow* current = f.window->currentTab();
    DkMultiWindowsManager::instance()->openAccountTab();
    QCOMPARE(FakeTabWindow::destroyed, before + 1);
    QCOMPARE(DkMultiWindowsManager::instance()->findAccountTab(), nullptr);
    QCOMPARE(f.window->currentTab(), current);
    QVERIFY(f.window->headTip()->isVisible());
}

void TestDkMainBrowser::updateTabRefreshesItem() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    FakeTabWindow* a = f.openDocument(QString(), true);
    QVERIFY(f.item(1)->isLoadingShown());
    a->setTitle(QStringLiteral("Report.docx"));
    a->setLoading(false);
    a->setIconPath(tabIconPath(TabExcel));
    DkMultiWindowsManager::instance()->updateTab(a);
    QCOMPARE(f.item(1)->text(), QStringLiteral("Report.docx"));
    QVERIFY(!f.item(1)->isLoadingShown());
    QCOMPARE(f.item(1)->iconPath(), tabIconPath(TabExcel));
    QVERIFY(!f.item(1)->iconLabel()->pixmap().isNull());
    QCOMPARE(f.item(1)->iconLabel()->pixmap().size(), QSize(16, 16));
    a->setLoading(true);
    DkMultiWindowsManager::instance()->updateTab(a);
    QVERIFY(f.item(1)->isLoadingShown());
    QVERIFY(f.item(1)->iconLabel()->pixmap().isNull());
}

void TestDkMainBrowser::closeAllTabs() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.openHome();
    QPointer<FakeTabWindow> a = f.openDocument(QStringLiteral("a"));
    f.window->closeAllTabs();
    QVERIFY(a.isNull());
    QCOMPARE(f.strip()->count(), 0);
    QCOMPARE(f.window->tabs().size(), 0);
    QCOMPARE(f.window->currentTab(), nullptr);
    f.openHome();
    QCOMPARE(f.strip()->count(), 1);
}

void TestDkMainBrowser::stripOrderAndChangeSignal() {
    MainWindowFixture f;
    QVERIFY(f.show());
    QSignalSpy changed(DkMultiWindowsManager::instance(), &DkMultiWindowsManager::sendTabsChanged);
    FakeTabWindow* a = f.openDocument(QStringLiteral("a"));
    FakeTabWindow* home = f.openHome();
    QVERIFY(changed.count() >= 2);
    QCOMPARE(DkMultiWindowsManager::instance()->tabsInStripOrder(), (QList<IDkTabWindow*>{home, a}));
    changed.clear();
    DkMultiWindowsManager::instance()->closeTab(a);
    QVERIFY(changed.count() >= 1);
}

void TestDkMainBrowser::borderResizingNotifiesCurrentTab() {
    MainWindowFixture f;
    QVERIFY(f.show());
    f.window->onBorderResizing(); // no tab: nothing
    FakeTabWindow* home = f.openHome();
    FakeTabWindow* a = f.openDocument(QStringLiteral("a"));
    static_cast<IDkShadowBorderResize*>(f.window.get())->borderResizing();
    QCOMPARE(a->moveNotices, 1);
    QCOMPARE(home->moveNotices, 0);
}

void TestDkMainBrowser::avatarArrives() {
    ZebTestHttpServer server;
    QVERIFY(server.start());
    server.route("/red.png", ZebTestHttpServer::reply(pngOf(Qt::red), "image/png"));
    MainWindowFixture f(false);
    DkMaskLabel* head = f.strip()->headLabel();
    QCOMPARE(head->size(), QSize(28, 28));
    QVERIFY(!head->pixmap().isNull());
    const QColor defaultCentre = centreOf(head);
    QVERIFY(defaultCentre != QColor(Qt::red));

    // The picture follows the user information as the account service reports it.
    f.account.signIn(QStringLiteral("Test User"), server.url(QStringLiteral("/red.png")));
    f.account.sendUserInfo(true);
    QTRY_COMPARE_WITH_TIMEOUT(centreOf(head), QColor(Qt::red), 10000);
    QCOMPARE(server.requestsFor("/red.png").size(), 1);
}

void TestDkMainBrowser::avatarAfterWindowGone() {
    ZebTestHttpServer server;
    QVERIFY(server.start());
    server.route("/blue.png", ZebTestHttpServer::reply(pngOf(Qt::blue), "image/png"));
    QSignalSpy requests(&server, &ZebTestHttpServer::requestReceived);
    {
        // The window is gone before its picture has even been asked for.
        MainWindowFixture f;
        f.account.signIn(QStringLiteral("Test User"), server.url(QStringLiteral("/blue.png")));
        f.account.sendUserInfo(true);
    }
    QVERIFY(requests.wait(10000));
    {
        // A new window finds the picture that arrived meanwhile.
        MainWindowFixture f;
        f.account.signIn(QStringLiteral("Test User"), server.url(QStringLiteral("/blue.png")));
        f.account.sendUserInfo(true);
        QTRY_COMPARE_WITH_TIMEOUT(centreOf(f.strip()->headLabel()), QColor(Qt::blue), 10000);
    }
}

void TestDkMainBrowser::headImageMenuOnlyWhenSignedIn() {
    MainWindowFixture f(false);
    QVERIFY(f.show());
    QSignalSpy clicks(f.strip(), &DkMultiNavigation::sendHeadImageClick);
    // Signed out: the click opens nothing (a menu would block here).
    QTest::mouseClick(f.strip()->headLabel(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);

    f.account.signIn(QStringLiteral("Test User"));
    QPointer<QWidget> seen;
    QPoint seenAt;
    QTimer::singleShot(0, [&] {
        seen = QApplication::activePopupWidget();
        if (seen) {
            seenAt = seen->pos();
            seen->close();
        }
    });
    QTest::mouseClick(f.strip()->headLabel(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 2);
    QVERIFY(seen.isNull()); // destroyed once closed
    QVERIFY(!seenAt.isNull());
    const QPoint corner = f.window->tabContent()->mapToGlobal(QPoint(0, 0)) + QPoint(2, 2);
    QCOMPARE(seenAt, corner);
}

void TestDkMainBrowser::expireTipOverTheWindow() {
    MainWindowFixture f;
    QVERIFY(f.show());
    QRect seen;
    QTimer::singleShot(0, [&] {
        DkExpireTipDialog* dialog = f.window->expireDialog();
        seen = QRect(dialog->pos(), dialog->size());
        // Only its button ends it.
        dialog->reject();
        if (auto* button = dialog->findChild<QPushButton*>())
            button->click();
    });
    QCOMPARE(DkMultiWindowsManager::instance()->showExpireTip(), 1);
    const QPoint strip = f.strip()->mapToGlobal(QPoint(0, 0));
    QCOMPARE(seen, QRect(strip - QPoint(1, 0), f.window->size()));
    QVERIFY(!f.window->expireDialog()->isVisible());
}

void TestDkMainBrowser::windowDeletedWithTabs() {
    auto f = std::make_unique<MainWindowFixture>();
    QVERIFY(f->show());
    f->openHome();
    QPointer<FakeTabWindow> a = f->openDocument(QStringLiteral("a"));
    f->window.reset();
    QVERIFY(a.isNull());
    // The window took itself out of the manager on its way out.
    QCOMPARE(DkMultiWindowsManager::instance()->multiWindows(), nullptr);
    QCOMPARE(DkMultiWindowsManager::instance()->currentTab(), nullptr);
}

void TestDkMainBrowser::ownWindowsOnlyWhereAsked() {
    // As the client runs: Qt makes no native siblings of its own accord.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    {
        MainWindowFixture f;
        f.openHome();
        QVERIFY(f.show());
        // The strip, whose tab icons turn, presents alone; the tip lies over the page.
        QVERIFY(f.strip()->internalWinId());
        DkHeadTip* tip = f.window->headTip();
        tip->showTip(QStringLiteral("tip"));
        QVERIFY(tip->isVisible());
        QVERIFY(tip->internalWinId());
        // The tab area draws into the window's own surface.
        QVERIFY(!f.window->tabContent()->internalWinId());
    }
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, false);
}

QTEST_MAIN(TestDkMainBrowser)
#include "tst_dkmainbrowser.moc"
