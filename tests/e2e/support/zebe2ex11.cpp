#include "zebe2ex11.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

struct Connection {
    Connection()
        : c(xcb_connect(nullptr, &screen)) {}
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
    xcb_window_t root() const {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
    }
    xcb_connection_t* c;
    int screen = 0;
};

Connection& connection() {
    static Connection shared;
    return shared;
}

xcb_atom_t atom(const char* name) {
    xcb_connection_t* c = connection().c;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

QByteArray property(xcb_window_t window, const char* name, xcb_atom_t type, uint32_t longs = 1024) {
    xcb_connection_t* c = connection().c;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(name), type, 0, longs), nullptr);
    QByteArray bytes;
    if (reply)
        bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return bytes;
}

QList<quint32> words(const QByteArray& bytes) {
    QList<quint32> list;
    for (int i = 0; i + 4 <= bytes.size(); i += 4) {
        quint32 value;
        std::memcpy(&value, bytes.constData() + i, 4);
        list.append(value);
    }
    return list;
}

bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

} // namespace

bool ZebE2eX11::windowManagerRunning() {
    return connection().ok() &&
           words(property(connection().root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW)).size() == 1;
}

QList<quint32> ZebE2eX11::windowsOfProcess(qint64 pid) {
    QList<quint32> result;
    if (!connection().ok())
        return result;
    for (quint32 window : words(property(connection().root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))) {
        const QList<quint32> pids = words(property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 1));
        // A window transient for another (the frame's shadow border, a dialog) is not one of them.
        const bool transient = !words(property(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW, 1)).isEmpty();
        if (!pids.isEmpty() && qint64(pids.first()) == pid && !transient)
            result.append(window);
    }
    return result;
}

quint32 ZebE2eX11::activeWindow() {
    if (!connection().ok())
        return 0;
    const QList<quint32> active =
        words(property(connection().root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 1));
    return active.isEmpty() ? 0 : active.first();
}

int ZebE2eX11::mapState(quint32 window) {
    xcb_connection_t* c = connection().c;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const int state = reply ? reply->map_state : -1;
    std::free(reply);
    return state;
}

bool ZebE2eX11::isMinimised(quint32 window) {
    const QList<quint32> state = words(property(window, "WM_STATE", atom("WM_STATE"), 2));
    return !state.isEmpty() && state.first() == 3;
}

QString ZebE2eX11::title(quint32 window) {
    return QString::fromUtf8(property(window, "_NET_WM_NAME", atom("UTF8_STRING")));
}

QRect ZebE2eX11::geometry(quint32 window) {
    xcb_connection_t* c = connection().c;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g)
        return {};
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, connection().root(), 0, 0), nullptr);
    const QRect rect(t ? t->dst_x : g->x, t ? t->dst_y : g->y, g->width, g->height);
    std::free(t);
    std::free(g);
    return rect;
}

bool ZebE2eX11::minimise(quint32 window) {
    return xdotool({QStringLiteral("windowminimize"), QString::number(window)});
}

bool ZebE2eX11::activate(quint32 window) {
    return xdotool({QStringLiteral("windowactivate"), QString::number(window)});
}

bool ZebE2eX11::key(const QString& keys) {
    return xdotool({QStringLiteral("key"), keys});
}

bool ZebE2eX11::clickAt(const QPoint& p) {
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool ZebE2eX11::isManagedForClose(quint32 window) {
    if (!connection().ok())
        return false;
    const QList<quint32> clients = words(property(connection().root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW));
    const QList<quint32> state = words(property(window, "WM_STATE", atom("WM_STATE"), 2));
    const QList<quint32> actions = words(property(window, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM));
    constexpr quint32 kNormalState = 1;
    return clients.contains(window) && !state.isEmpty() && state.first() == kNormalState &&
           mapState(window) == XCB_MAP_STATE_VIEWABLE && actions.contains(atom("_NET_WM_ACTION_CLOSE"));
}

QString ZebE2eX11::describe(quint32 window) {
    const QList<quint32> clients = words(property(connection().root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW));
    const QList<quint32> state = words(property(window, "WM_STATE", atom("WM_STATE"), 2));
    const QList<quint32> actions = words(property(window, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM));
    return QStringLiteral("window %1: %2listed, WM_STATE %3, map state %4, close %5allowed")
        .arg(window)
        .arg(clients.contains(window) ? QString() : QStringLiteral("not "))
        .arg(state.isEmpty() ? QStringLiteral("none") : QString::number(state.first()))
        .arg(mapState(window))
        .arg(actions.contains(atom("_NET_WM_ACTION_CLOSE")) ? QString() : QStringLiteral("not "));
}

bool ZebE2eX11::closeWindowsOf(qint64 pid, int timeoutMs, QString* why) {
    const QList<quint32> windows = windowsOfProcess(pid);
    if (windows.isEmpty()) {
        *why = QStringLiteral("the client shows no window to close");
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    for (quint32 window : windows) {
        // The window manager drops a close for a window it has not taken over yet.
        while (!isManagedForClose(window) && mapState(window) != -1 && !deadline.hasExpired())
            QTest::qWait(20);
        if (mapState(window) == -1)
            continue; // gone already
        if (!isManagedForClose(window)) {
            *why = QStringLiteral("never closable: ") + describe(window);
            return false;
        }
        close(window);
    }
    return true;
}

bool ZebE2eX11::close(quint32 window) {
    if (!connection().ok())
        return false;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2; // source: a pager, i.e. the user
    xcb_send_event(connection().c, 0, connection().root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection().c);
    return true;
}

QList<quint32> ZebE2eX11::transientWindowsOfProcess(qint64 pid) {
    QList<quint32> result;
    if (!connection().ok())
        return result;
    for (quint32 window : words(property(connection().root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))) {
        const QList<quint32> pids = words(property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 1));
        const bool transient = !words(property(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW, 1)).isEmpty();
        if (!pids.isEmpty() && qint64(pids.first()) == pid && transient)
            result.append(window);
    }
    return result;
}

quint32 ZebE2eX11::popupOfProcess(qint64 pid) {
    if (!connection().ok())
        return 0;
    xcb_connection_t* c = connection().c;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, connection().root()), nullptr);
    if (!tree)
        return 0;
    quint32 found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !found; --i) { // topmost first
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool candidate = a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (!candidate)
            continue;
        const QList<quint32> pids = words(property(children[i], "_NET_WM_PID", XCB_ATOM_CARDINAL, 1));
        if (!pids.isEmpty() && qint64(pids.first()) == pid && geometry(children[i]).width() > 20)
            found = children[i];
    }
    std::free(tree);
    return found;
}

quint32 ZebE2eX11::windowTitled(const QString& wanted) {
    if (!connection().ok())
        return 0;
    for (quint32 window : words(property(connection().root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)))
        if (title(window) == wanted)
            return window;
    return 0;
}

qint64 ZebE2eX11::processOf(quint32 window) {
    const QList<quint32> pids = words(property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 1));
    return pids.isEmpty() ? 0 : qint64(pids.first());
}

namespace {

void collectViewable(xcb_connection_t* c, xcb_window_t window, QList<QPair<quint32, QRect>>& found) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (ZebE2eX11::mapState(children[i]) != XCB_MAP_STATE_VIEWABLE)
            continue;
        found.append({children[i], ZebE2eX11::geometry(children[i])});
        collectViewable(c, children[i], found);
    }
    std::free(tree);
}

} // namespace

QList<QPair<quint32, QRect>> ZebE2eX11::viewableDescendants(quint32 window) {
    QList<QPair<quint32, QRect>> found;
    if (connection().ok())
        collectViewable(connection().c, window, found);
    return found;
}

QImage ZebE2eX11::grab(const QRect& area) {
    xcb_connection_t* c = connection().c;
    if (!connection().ok() || area.isEmpty())
        return {};
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection().root(), int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    QImage image;
    // The test display has 24 bits of colour in 32-bit pixels, as QImage's RGB32 has them.
    if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) >= area.width() * area.height() * 4)
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    std::free(reply);
    return image;
}

QImage ZebE2eX11::grabSettled(const QRect& area, int timeoutMs) {
    QImage last = grab(area);
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTest::qWait(400);
        const QImage now = grab(area);
        if (!now.isNull() && now == last)
            return now;
        last = now;
    }
    return {};
}

bool ZebE2eX11::compositing() {
    xcb_connection_t* c = connection().c;
    if (!connection().ok())
        return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom("_NET_WM_CM_S0")), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

bool ZebE2eX11::saveScreen(const QString& path) {
    return QProcess::execute(QStringLiteral("import"),
                             {QStringLiteral("-window"), QStringLiteral("root"), path}) == 0;
}

void ZebE2eX11::saveScreenIfFailed(const QString& test) {
    if (QTest::currentTestFailed())
        saveScreen(QDir::tempPath() + QLatin1Char('/') + test + QLatin1Char('-') +
                   QLatin1String(QTest::currentTestFunction()) + QStringLiteral(".png"));
}
