#include "dkautohidetaskbar.h"

#include "dkxcbatom.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace DkAutoHideTaskbar {

namespace {

// The 32-bit items of a property (windows, atoms, cardinals), empty when it is absent.
std::vector<uint32_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                               uint32_t maxItems) {
    std::vector<uint32_t> items;
    if (name == XCB_ATOM_NONE)
        return items;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, maxItems), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        items.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return items;
}

bool reservesSpace(const std::vector<uint32_t>& strut) {
    for (uint32_t value : strut) {
        if (value != 0)
            return true;
    }
    return false;
}

QRect rootGeometry(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    QRect rect;
    if (geometry && origin)
        rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(origin);
    return rect;
}

} // namespace

QRect find(const QRect& screen) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return QRect();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t typeAtom = DkXcb::internAtom(c, "_NET_WM_WINDOW_TYPE", true);
    const xcb_atom_t dockAtom = DkXcb::internAtom(c, "_NET_WM_WINDOW_TYPE_DOCK", true);
    const xcb_atom_t strutPartial = DkXcb::internAtom(c, "_NET_WM_STRUT_PARTIAL", true);
    const xcb_atom_t strut = DkXcb::internAtom(c, "_NET_WM_STRUT", true);
    if (typeAtom == XCB_ATOM_NONE || dockAtom == XCB_ATOM_NONE)
        return QRect();

    // The window manager's list of its windows; without one, the root's children.
    std::vector<uint32_t> windows =
        property(c, root, DkXcb::internAtom(c, "_NET_CLIENT_LIST", true), XCB_ATOM_WINDOW, 4096);
    if (windows.empty()) {
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            windows.assign(children, children + xcb_query_tree_children_length(tree));
            free(tree);
        }
    }
    for (uint32_t window : windows) {
        const std::vector<uint32_t> types = property(c, window, typeAtom, XCB_ATOM_ATOM, 16);
        if (std::find(types.begin(), types.end(), dockAtom) == types.end())
            continue;
        if (reservesSpace(property(c, window, strutPartial, XCB_ATOM_CARDINAL, 12)) ||
            reservesSpace(property(c, window, strut, XCB_ATOM_CARDINAL, 4)))
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable)
            continue;
        const QRect rect = rootGeometry(c, window, root);
        if (rect.intersects(screen))
            return rect;
    }
    return QRect();
}

} // namespace DkAutoHideTaskbar
