// A task bar that hides itself, on a real X server with a window manager (openbox under
// Xvfb): the test puts up a dock window of its own, first without reserving space (as a
// hiding panel does), then reserving it.
#include "dkautohidetaskbar.h"
#include "dkshadowwidget.h"

#include <QScreen>
#include <QtTest>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

} // namespace

class TestDkAutoHideTaskbarX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dockWithoutStrutKeepsAPixelFree();
    void dockThatReservesSpaceIsLeftToTheWindowManager();

private:
    xcb_window_t m_dock = 0;
    QRect m_dockRect;
};

void TestDkAutoHideTaskbarX11::initTestCase() {
    QVERIFY2(connection(), "needs the xcb platform");
    // The window manager may still be starting beside the test; it places the dock.
    QTRY_VERIFY_WITH_TIMEOUT(
        atom("_NET_SUPPORTING_WM_CHECK") != XCB_ATOM_NONE &&
            [] {
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                return xprop.waitForFinished(10000) && xprop.readAllStandardOutput().contains("window id");
            }(),
        30000);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    m_dockRect = QRect(screen.x(), screen.bottom() - 31, screen.width(), 32);
    xcb_connection_t* c = connection();
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_dock = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_dock, root->root, int16_t(m_dockRect.x()),
                      int16_t(m_dockRect.y()), uint16_t(m_dockRect.width()), uint16_t(m_dockRect.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0, nullptr);
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_dock, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &dock);
    // Where it asks to be: a user-given position and size, which the window manager keeps.
    uint32_t hints[18] = {1 | 2 | 4 | 8, uint32_t(m_dockRect.x()), uint32_t(m_dockRect.y()),
                          uint32_t(m_dockRect.width()), uint32_t(m_dockRect.height())};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_dock, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    xcb_map_window(c, m_dock);
    xcb_flush(c);
}

void TestDkAutoHideTaskbarX11::cleanupTestCase() {
    if (m_dock) {
        xcb_destroy_window(connection(), m_dock);
        xcb_flush(connection());
    }
}

void TestDkAutoHideTaskbarX11::dockWithoutStrutKeepsAPixelFree() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_COMPARE_WITH_TIMEOUT(DkAutoHideTaskbar::find(screen), m_dockRect, 30000);
    QWidget window;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(DkShadowWidget::maximizedGeometryOf(&window), available.adjusted(0, 0, 0, -1));
    // A screen elsewhere does not get it.
    QCOMPARE(DkAutoHideTaskbar::find(screen.translated(screen.width(), 0)), QRect());
}

void TestDkAutoHideTaskbarX11::dockThatReservesSpaceIsLeftToTheWindowManager() {
    // left, right, top, bottom, then the start and end of each side's span
    const uint32_t strut[12] = {0,
                                0,
                                0,
                                uint32_t(m_dockRect.height()),
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                uint32_t(m_dockRect.left()),
                                uint32_t(m_dockRect.right())};
    xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, m_dock, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_flush(connection());
    QTRY_COMPARE_WITH_TIMEOUT(DkAutoHideTaskbar::find(QGuiApplication::primaryScreen()->geometry()), QRect(),
                              30000);
    QWidget window;
    QCOMPARE(DkShadowWidget::maximizedGeometryOf(&window),
             QGuiApplication::primaryScreen()->availableGeometry());
}

QTEST_MAIN(TestDkAutoHideTaskbarX11)
#include "tst_dkautohidetaskbar_x11.moc"
