// The main window on a real X server with a window manager (openbox under Xvfb), driven by
// real pointer input made with xdotool: dragging tabs, the window buttons, the menus.
#include "dkclientidentity.h"
#include "dkheadtip.h"
#include "dkmainbrowserrules.h"
#include "dkmasklabel.h"
#include "dkmultitab.h"
#include "dknavationmoveitem.h"
#include "dknavigationrightmenu.h"
#include "dknavigationusermenu.h"
#include "mainwindowfixture.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <xcb/xcb.h>

namespace {

bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool pointerTo(const QPoint& p) {
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
}

bool windowManagerRunning() {
    QProcess probe;
    probe.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
    return probe.waitForFinished(5000) && probe.readAllStandardOutput().contains("window id");
}

// Screenshots for people to look at, when asked for.
void screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("ZEB_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Paint now and let the server draw it before another client reads the screen.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            top->repaint();
    }
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
    QProcess::execute(QStringLiteral("import"),
                      {"-window", "root", folder + QLatin1Char('/') + name + ".png"});
}

QStringList titles(const QList<IDkTabWindow*>& tabs) {
    QStringList names;
    for (IDkTabWindow* tab : tabs)
        names << tab->title();
    return names;
}

/** Runs check every 50 ms until it returns true: used to act while a menu's exec() runs. */
class Poller : public QObject {
public:
    explicit Poller(std::function<bool()> check)
        : m_check(std::move(check)) {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_check())
                m_timer.stop();
        });
        m_timer.start();
    }

private:
    std::function<bool()> m_check;
    QTimer m_timer;
};

const QString kHome = QStringLiteral("Corvane文档");

} // namespace

class TestDkMainBrowserX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void dragReordersWithRealPointer();
    void windowButtons();
    void userMenuClosesOnClickOutside();
    void tabMenuReloadsClickedTab();
    void everyKindAndTooManyTabs();

private:
    QPoint global(QWidget* widget, const QPoint& local) const { return widget->mapToGlobal(local); }
    QPoint centreOf(QWidget* widget) const { return widget->mapToGlobal(widget->rect().center()); }

    std::unique_ptr<MainWindowFixture> m_f;
};

void TestDkMainBrowserX11::initTestCase() {

    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing");
    QTRY_VERIFY2_WITH_TIMEOUT(windowManagerRunning(), "no window manager on the display", 20000);
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
}

void TestDkMainBrowserX11::init() {
    xdotool({"mouseup", "1"});
    m_f = std::make_unique<MainWindowFixture>();
    QVERIFY(m_f->show(QGuiApplication::primaryScreen()->geometry()));
    m_f->window->activateWindow();
    m_f->openHome();
    for (const char* name : {"a", "b", "c", "d"})
        QVERIFY(m_f->openDocument(QLatin1String(name)));
    m_f->settle();
    QTRY_VERIFY(m_f->item(4)->isVisible());
}

void TestDkMainBrowserX11::cleanup() {
    xdotool({"mouseup", "1"});
    xdotool({"mouseup", "3"});
    m_f.reset();
}

void TestDkMainBrowserX11::dragReordersWithRealPointer() {
    DkMultiNavigation* strip = m_f->strip();
    const QStringList opened{kHome, "a", "b", "c", "d"};

    // b goes right, past c's middle.
    const QPoint start = centreOf(m_f->item(2));
    QVERIFY(pointerTo(start));
    QVERIFY(xdotool({"mousedown", "1"}));
    QTRY_VERIFY(strip->moveItem()->isVisible());
    QCOMPARE(m_f->window->currentTab()->title(), QStringLiteral("b"));
    const int ghostStart = strip->moveItem()->x();
    QCOMPARE(ghostStart, m_f->item(2)->x());
    const int step = m_f->item(3)->width() / 8;
    for (int i = 1; i <= 6; ++i) {
        QVERIFY(pointerTo(start + QPoint(i * step, 0)));
        QTRY_COMPARE(strip->moveItem()->x(), ghostStart + i * step);
    }
    screenshot(QStringLiteral("drag"));
    QTRY_COMPARE(titles(strip->stripTabs()), (QStringList{kHome, "a", "c", "b", "d"}));
    QVERIFY(xdotool({"mouseup", "1"}));
    QTRY_VERIFY(strip->moveItem()->isHidden());
    QVERIFY(m_f->item(3)->isContentVisible());
    QCOMPARE(m_f->item(3)->text(), QStringLiteral("b"));
    QCOMPARE(titles(m_f->window->tabs()), opened);

    // d goes left to the far end: it stops right of the home tab.
    const QPoint d = centreOf(m_f->item(4));
    QVERIFY(pointerTo(d));
    QVERIFY(xdotool({"mousedown", "1"}));
    QTRY_VERIFY(strip->moveItem()->isVisible());
    // Step by step, each step seen by the strip before the next, as a hand moves the mouse:
    // motion the window system merges into one jump moves the slot only once.
    const int dStart = strip->moveItem()->x();
    const int leftLimit = 28 + DkMultiNavigation::homeTabWidth() + 36;
    for (int dx = 20; dStart - dx >= leftLimit; dx += 20) {
        QVERIFY(pointerTo(d - QPoint(dx, 0)));
        QTRY_COMPARE(strip->moveItem()->x(), dStart - dx);
    }
    QVERIFY(pointerTo(QPoint(global(strip, QPoint()).x() - 100, d.y())));
    QTRY_COMPARE(titles(strip->stripTabs()), (QStringList{kHome, "d", "a", "c", "b"}));
    QTRY_COMPARE(strip->moveItem()->x(), 28 + DkMultiNavigation::homeTabWidth() + 36);
    QVERIFY(xdotool({"mouseup", "1"}));
    QTRY_VERIFY(strip->moveItem()->isHidden());
    QCOMPARE(titles(m_f->window->tabs()), opened);
    // The window stayed where it was: a drag on a tab is not a window move.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(m_f->window->pos(), DkMainBrowserRules::firstShowGeometry(screen, 1.0).topLeft());
}

void TestDkMainBrowserX11::windowButtons() {
    DkMultiNavigation* strip = m_f->strip();
    const QRect normal = m_f->window->geometry();
    QVERIFY(pointerTo(centreOf(strip->maximizeButton())));
    QVERIFY(xdotool({"click", "1"}));
    QTRY_VERIFY(m_f->window->isMaximized());
    QTRY_COMPARE(m_f->window->geometry(), m_f->window->screen()->availableGeometry());
    QCOMPARE(strip->maximizeIconName(), QStringLiteral("normalize"));
    screenshot(QStringLiteral("maximized"));

    // The button moved with the window's right edge.
    QVERIFY(pointerTo(centreOf(strip->maximizeButton())));
    QVERIFY(xdotool({"click", "1"}));
    QTRY_VERIFY(!m_f->window->isMaximized());
    QTRY_COMPARE(m_f->window->geometry(), normal);
    QCOMPARE(strip->maximizeIconName(), QStringLiteral("maximize"));

    QVERIFY(pointerTo(centreOf(strip->minimizeButton())));
    QVERIFY(xdotool({"click", "1"}));
    QTRY_VERIFY(m_f->window->isMinimized());
    QCOMPARE(strip->maximizeIconName(), QStringLiteral("maximize"));
    m_f->window->showNormal();
    m_f->window->activateWindow();
    QTRY_VERIFY(!m_f->window->isMinimized());
    QTRY_VERIFY(m_f->window->isActiveWindow());

    QVERIFY(pointerTo(centreOf(strip->closeButton())));
    QVERIFY(xdotool({"click", "1"}));
    QTRY_VERIFY(!m_f->window->isVisible());
}

void TestDkMainBrowserX11::userMenuClosesOnClickOutside() {
    QPointer<DkNavigationUserMenu> seen;
    QRect menuGeometry;
    const QPoint outside = centreOf(m_f->window->tabContent()) + QPoint(200, 100);
    Poller poller([&] {
        auto* menu = qobject_cast<DkNavigationUserMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return false;
        seen = menu;
        menuGeometry = menu->geometry();
        screenshot(QStringLiteral("user-menu"));
        pointerTo(outside);
        xdotool({"click", "1"});
        return true;
    });
    QVERIFY(pointerTo(centreOf(m_f->strip()->headLabel())));
    QVERIFY(xdotool({"click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!menuGeometry.isNull(), 10000);
    QTRY_VERIFY(seen.isNull());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(menuGeometry.topLeft(), m_f->window->tabContent()->mapToGlobal(QPoint(2, 2)));
    QCOMPARE(m_f->account.logouts, 0);
    QCOMPARE(m_f->window->tabs().size(), 5); // nothing was chosen
}

void TestDkMainBrowserX11::tabMenuReloadsClickedTab() {
    auto* b = static_cast<FakeTabWindow*>(m_f->strip()->tabAt(2));
    bool clicked = false;
    Poller poller([&] {
        auto* menu = qobject_cast<DkNavigationRightMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return false;
        pointerTo(centreOf(menu->reloadButton()));
        xdotool({"click", "1"});
        clicked = true;
        return true;
    });
    QVERIFY(pointerTo(centreOf(m_f->item(2))));
    QVERIFY(xdotool({"click", "3"}));
    QTRY_VERIFY_WITH_TIMEOUT(clicked, 10000);
    QTRY_COMPARE(b->reloads, 1);
    QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
    for (int i = 0; i < m_f->strip()->count(); ++i) {
        if (i != 2)
            QCOMPARE(static_cast<FakeTabWindow*>(m_f->strip()->tabAt(i))->reloads, 0);
    }
    QCOMPARE(m_f->window->currentTab()->title(), QStringLiteral("d"));
}

void TestDkMainBrowserX11::everyKindAndTooManyTabs() {
    m_f->window->closeAllTabs();
    m_f->openHome();
    const QStringList names{"报表.xlsx", "方案.docx", "说明.pdf", "汇报.pptx", "笔记",    "流程图",
                            "思维导图",  "照片.png",  "活动页",   "日志.txt",  "资料.zip"};
    for (int kind = TabExcel; kind <= TabZip; ++kind) {
        auto* tab = new FakeTabWindow(QStringLiteral("https://drive.example/k/%1").arg(kind), 2,
                                      names.at(kind - TabExcel));
        tab->setIconPath(tabIconPath(DkTabKind(kind)));
        QVERIFY(DkMultiWindowsManager::instance()->addTab(tab));
        DkMultiWindowsManager::instance()->activateTab(tab);
    }
    DkMultiWindowsManager::instance()->activateTab(m_f->strip()->tabAt(3));
    m_f->settle();
    QTRY_VERIFY(m_f->item(11)->isVisible());
    // Twelve items fit side by side without overlapping, the window buttons right of them.
    for (int i = 1; i < m_f->strip()->count(); ++i)
        QCOMPARE(m_f->item(i)->x(), m_f->item(i - 1)->geometry().right() + 1);
    QVERIFY(m_f->item(11)->geometry().right() < m_f->strip()->minimizeButton()->x());
    screenshot(QStringLiteral("tabs"));

    // The thirteenth still has room by the strip's rule (915 / 12 = 76); it is still loading.
    auto* loading = new FakeTabWindow(QStringLiteral("https://drive.example/k/loading"), 2);
    loading->setLoading(true);
    QVERIFY(DkMultiWindowsManager::instance()->addTab(loading));
    QPointer<FakeTabWindow> refused = new FakeTabWindow(QStringLiteral("https://drive.example/k/late"), 2);
    QVERIFY(!DkMultiWindowsManager::instance()->addTab(refused));
    QVERIFY(refused.isNull());
    QTRY_VERIFY(m_f->window->headTip()->isVisible());
    screenshot(QStringLiteral("too-many-tabs"));
    QTRY_VERIFY_WITH_TIMEOUT(m_f->window->headTip()->isHidden(), 5000);
}

QTEST_MAIN(TestDkMainBrowserX11)
#include "tst_dkmainbrowser_x11.moc"
