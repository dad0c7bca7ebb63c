#include "dksystemmoveresize.h"

#include "dkxcbatom.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// _NET_WM_MOVERESIZE directions of the extended window-manager hints.
constexpr uint32_t s_move = 8;

uint32_t moveResizeDirection(Qt::Edges edges) {
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    if (top)
        return left ? 0 : right ? 2 : 1;
    if (bottom)
        return left ? 6 : right ? 4 : 5;
    return left ? 7 : 3;
}

bool startOnX11(QWindow* window, uint32_t direction, const QPoint& globalPos) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_atom_t moveResize = DkXcb::internAtom(connection, "_NET_WM_MOVERESIZE");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (moveResize == XCB_ATOM_NONE || !screen)
        return false;

    const QPoint native = globalPos * window->devicePixelRatio();
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = moveResize;
    event.data.data32[0] = uint32_t(native.x());
    event.data.data32[1] = uint32_t(native.y());
    event.data.data32[2] = direction;
    event.data.data32[3] = XCB_BUTTON_INDEX_1;
    event.data.data32[4] = 1; // source: a normal application
    // The press gave this client the pointer; the window manager needs it for the resize.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    return true;
}

// Qt only ends the implicit grab of the pressed widget on a release, which now goes to the
// window manager; the widget's window gets one in its place.
void releasePress(QWidget* pressedWidget, const QMouseEvent& press) {
    QWidget* top = pressedWidget ? pressedWidget->window() : nullptr;
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (!handle)
        return;
    const QPointF local = pressedWidget->mapTo(top, press.position());
    QCoreApplication::postEvent(handle, new QMouseEvent(QEvent::MouseButtonRelease, local, local,
                                                        press.globalPosition(), Qt::LeftButton, Qt::NoButton,
                                                        press.modifiers()));
}

bool startOnX11(QWindow* window, uint32_t direction, QWidget* pressedWidget, const QMouseEvent& press) {
    if (!startOnX11(window, direction, press.globalPosition().toPoint()))
        return false;
    releasePress(pressedWidget, press);
    return true;
}

} // namespace

namespace DkSystemMoveResize {

bool startResize(QWindow* window, Qt::Edges edges, QWidget* pressedWidget, const QMouseEvent& press) {
    if (!window || !edges)
        return false;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return startOnX11(window, moveResizeDirection(edges), pressedWidget, press);
    return window->startSystemResize(edges);
}

bool startMove(QWindow* window, QWidget* pressedWidget, const QMouseEvent& press) {
    if (!window)
        return false;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return startOnX11(window, s_move, pressedWidget, press);
    return window->startSystemMove();
}

} // namespace DkSystemMoveResize
