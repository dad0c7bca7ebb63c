#include "dkcompositing.h"

#include "dkxcbatom.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// A compositing manager owns the selection _NET_WM_CM_S<screen> of the screen it serves.
bool compositingManagerOnX11() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    for (int screen = 0; screen < screens; ++screen) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        const xcb_atom_t selection = DkXcb::internAtom(connection, name.constData(), true);
        xcb_window_t owner = XCB_WINDOW_NONE;
        if (selection != XCB_ATOM_NONE) {
            xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, selection), nullptr);
            owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
            std::free(reply);
        }
        if (owner != XCB_WINDOW_NONE)
            return true;
    }
    return false;
}

} // namespace

namespace DkCompositing {

bool isActive() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return compositingManagerOnX11();
    return true;
}

} // namespace DkCompositing
