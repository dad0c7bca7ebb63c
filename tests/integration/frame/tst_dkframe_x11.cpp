// The frame on a real X server with a window manager (openbox under Xvfb): moves and
// resizes are run by the window manager from real pointer input made with xdotool.
#include "dkframerules.h"
#include "dknavigationsbar.h"
#include "dkshadowwidget.h"

#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>
#include <xcb/xcb.h>

namespace {

bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// Requests made while handling an event wait in the client's buffer until the event loop
// goes idle; the test drives the pointer before that, so it sends them on itself.
void flushToServer() {
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x11->connection());
}

// The window manager may still be starting beside the test: it announces itself on the root.
bool windowManagerRunning() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    bool running = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        running = property && xcb_get_property_value_length(property) == 4;
        free(property);
    }
    free(atom);
    return running;
}

bool pointerTo(const QPoint& p) {
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
}

struct PressCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++count;
        return false;
    }
};

class CountingBar : public DkNavigationsBar {
public:
    using DkNavigationsBar::DkNavigationsBar;
    int movesWithButton = 0;

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton)
            ++movesWithButton;
        DkNavigationsBar::mouseMoveEvent(event);
    }
};

class FramedWindow : public DkShadowWidget {
public:
    FramedWindow() {
        setWindowFlags(Qt::FramelessWindowHint);
        bar = new CountingBar(this);
        bar->setGeometry(0, 0, 600, 40);
        bar->setAutoFillBackground(true);
        bar->setStyleSheet(QStringLiteral("background: #5186F0;"));
        setMinimumSize(200, 150);
    }
    CountingBar* bar = nullptr;
    int pressesReceived = 0;
    int movesReceived = 0;

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        ++movesReceived;
        DkShadowWidget::mouseMoveEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        ++pressesReceived;
        DkShadowWidget::mousePressEvent(event);
    }
};

} // namespace

class TestDkFrameX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void borderAroundWithoutTakingActivation();
    void clickInsideReachesTheWindow();
    void dragOnBorderResizes();
    void dragOnBarMoves();
    void maximizeFillsAvailableGeometry();
    void thinFrameWithoutCompositing();

private:
    QScopedPointer<FramedWindow> m_window;
};

void TestDkFrameX11::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing");
    QTRY_VERIFY2_WITH_TIMEOUT(windowManagerRunning(), "no window manager on the display", 20000);
}

void TestDkFrameX11::init() {
    xdotool({"mouseup", "1"});
    m_window.reset(new FramedWindow);
    m_window->setGeometry(200, 150, 600, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    QVERIFY(QTest::qWaitForWindowExposed(m_window->shadowBorder()));
    QTRY_COMPARE(m_window->geometry(), QRect(200, 150, 600, 400));
}

void TestDkFrameX11::cleanup() {
    xdotool({"mouseup", "1"});
    m_window.reset();
}

void TestDkFrameX11::borderAroundWithoutTakingActivation() {
    m_window->activateWindow();
    QTRY_VERIFY(m_window->isActiveWindow());
    DkShadowBorder* border = m_window->shadowBorder();
    QTRY_COMPARE(border->geometry(), QRect(183, 133, 634, 434));
    // The shadow shown again (as after a restore) leaves the activation with the window.
    border->hide();
    border->syncGeometry();
    QVERIFY(QTest::qWaitForWindowExposed(border));
    QVERIFY(border->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QTRY_VERIFY(m_window->isActiveWindow());
    QVERIFY(QApplication::activeWindow() != border);
}

void TestDkFrameX11::clickInsideReachesTheWindow() {
    // The border lies above the window; only its ring may take the mouse.
    QVERIFY(pointerTo(QPoint(500, 350)));
    QVERIFY(xdotool({"click", "1"}));
    QTRY_COMPARE(m_window->pressesReceived, 1);
    QCOMPARE(m_window->shadowBorder()->pressedCommand(), 0);
}

void TestDkFrameX11::dragOnBorderResizes() {
    DkShadowBorder* border = m_window->shadowBorder();
    // In the bottom-right zone; without compositing only a thin frame takes the mouse.
    const int out = border->isTranslucent() ? 8 : 2;
    const QPoint grip = QPoint(200 + 600 + out, 150 + 400 + out);
    QVERIFY(pointerTo(grip));
    QTRY_COMPARE(border->hoverCommand(), int(DkFrameRules::ResizeBottomRight));
    QCOMPARE(border->cursor().shape(), Qt::SizeFDiagCursor);

    PressCounter presses;
    border->installEventFilter(&presses);
    QVERIFY(xdotool({"mousedown", "1"}));
    QTRY_COMPARE(presses.count, 1); // the border has handed the resize to the window manager
    // The window manager grabs the pointer a moment after the press; nudge until it resizes.
    int step = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        (pointerTo(grip + QPoint(100, 50) + QPoint(step++ % 2, 0)), m_window->width() >= 690), 20000);
    QVERIFY(pointerTo(grip + QPoint(100, 50)));
    QVERIFY(xdotool({"mouseup", "1"}));

    // Started from the press on the border, not from where the pointer last was in the window.
    QTRY_COMPARE(m_window->size(), QSize(700, 450));
    QCOMPARE(m_window->pos(), QPoint(200, 150)); // the top-left corner stays
    QTRY_COMPARE(border->geometry(),
                 DkFrameRules::borderGeometry(m_window->geometry(), DkShadowBorder::Margin));

    // The release went to the window manager; the mouse is back with the widgets under it.
    m_window->setMouseTracking(true);
    m_window->movesReceived = 0;
    QVERIFY(pointerTo(QPoint(400, 300)));
    QVERIFY(pointerTo(QPoint(420, 310)));
    QTRY_VERIFY(m_window->movesReceived > 0);
    QVERIFY(xdotool({"click", "1"}));
    QTRY_COMPARE(m_window->pressesReceived, 1);
    QCOMPARE(border->pressedCommand(), 0);
}

void TestDkFrameX11::dragOnBarMoves() {
    const QPoint grip(200 + 300, 150 + 20); // an empty spot of the bar
    QVERIFY(pointerTo(grip));
    QVERIFY(xdotool({"mousedown", "1"}));
    QVERIFY(pointerTo(grip + QPoint(3, 2)));
    QTRY_VERIFY(m_window->bar->movesWithButton > 0); // the bar has asked for the move
    flushToServer();
    // The window manager reports the new place only when the move ends; walk the pointer
    // there in steps, each one a round trip to the server.
    const QPoint end = grip + QPoint(-120, 80);
    for (int i = 1; i <= 12; ++i)
        QVERIFY(pointerTo(grip + (end - grip) * i / 12));
    QVERIFY(xdotool({"mouseup", "1"}));

    QTRY_COMPARE(m_window->pos(), QPoint(200, 150) + end - (grip + QPoint(3, 2)));
    QCOMPARE(m_window->size(), QSize(600, 400));
    QTRY_COMPARE(m_window->shadowBorder()->geometry(),
                 DkFrameRules::borderGeometry(m_window->geometry(), DkShadowBorder::Margin));

    // The bar does not keep the mouse once the window manager has taken the release.
    m_window->setMouseTracking(true);
    m_window->movesReceived = 0;
    const QPoint inside = m_window->geometry().center();
    QVERIFY(pointerTo(inside));
    QVERIFY(pointerTo(inside + QPoint(15, 10)));
    QTRY_VERIFY(m_window->movesReceived > 0);
}

void TestDkFrameX11::maximizeFillsAvailableGeometry() {
    DkShadowBorder* border = m_window->shadowBorder();
    const QPoint onBar(200 + 300, 150 + 20);
    QVERIFY(pointerTo(onBar));
    QVERIFY(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    QTRY_VERIFY(m_window->isMaximized());
    QTRY_COMPARE(m_window->geometry(), m_window->screen()->availableGeometry());
    QTRY_VERIFY(!border->isVisible());

    m_window->bar->setMaximizable(false);
    QVERIFY(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    QTest::qWait(300); // nothing may happen; give the window manager a moment to prove it
    QVERIFY(m_window->isMaximized());

    m_window->bar->restoreWindow();
    QTRY_VERIFY(!m_window->isMaximized());
    QTRY_VERIFY(border->isVisible());
    QTRY_COMPARE(border->geometry(),
                 DkFrameRules::borderGeometry(m_window->geometry(), DkShadowBorder::Margin));
}

void TestDkFrameX11::thinFrameWithoutCompositing() {
    DkShadowBorder* border = m_window->shadowBorder();
    if (border->isTranslucent())
        QSKIP("a compositing manager runs on this display");
    const QRegion mask = border->mask();
    const int m = DkShadowBorder::Margin;
    QVERIFY(!mask.contains(QPoint(5, 300)));
    QVERIFY(!mask.contains(QPoint(m - DkShadowBorder::FlatWidth, 300)));
    QVERIFY(mask.contains(QPoint(m - DkShadowBorder::FlatWidth + 1, 300)));
    QVERIFY(mask.contains(QPoint(m + 600 + DkShadowBorder::FlatWidth - 1, 300)));
    QVERIFY(!mask.contains(QPoint(m + 600 + DkShadowBorder::FlatWidth, 300)));

    // What the screen shows beside the window's left and right edges (the window spans x 200
    // to 799): ever lighter greys outwards, the outline just right of the last column, never
    // black. (The outline on the first column lies under the window where the window manager
    // stacks the window above its border.)
    const QColor shades[] = {QColor(145, 150, 167), QColor(0xC4, 0xC8, 0xD0), QColor(0xD4, 0xD7, 0xDE),
                             QColor(0xE4, 0xE6, 0xEB)};
    const auto near = [](const QColor& a, const QColor& b) {
        return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 &&
               qAbs(a.blue() - b.blue()) <= 3;
    };
    const auto frameAsPainted = [&] {
        const QImage left = m_window->screen()->grabWindow(0, 197, 300, 3, 1).toImage();
        const QImage right = m_window->screen()->grabWindow(0, 800, 300, 4, 1).toImage();
        for (int i = 0; i < DkShadowBorder::FlatWidth; ++i) {
            if ((i > 0 && !near(left.pixelColor(3 - i, 0), shades[i])) ||
                !near(right.pixelColor(i, 0), shades[i]))
                return false;
        }
        return true;
    };
    QTRY_VERIFY(frameAsPainted()); // the server draws the frame in its own time
}

QTEST_MAIN(TestDkFrameX11)
#include "tst_dkframe_x11.moc"
