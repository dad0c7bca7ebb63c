#include "dkwindowactivator.h"

#include "dkxcbatom.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct Connection {
    Connection()
        : c(xcb_connect(nullptr, &screenNumber)) {}
    ~Connection() {
        if (c)
            xcb_disconnect(c);
    }
    bool ok() const { return c && !xcb_connection_has_error(c); }
    xcb_connection_t* c;
    int screenNumber = 0;
};

xcb_screen_t* screenOf(const Connection& connection) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.c));
    for (int i = 0; i < connection.screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

xcb_window_t activeWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t netActive) {
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, netActive, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool isMinimised(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t wmState = DkXcb::internAtom(c, "WM_STATE");
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return false;
    constexpr uint32_t kIconicState = 3;
    return *static_cast<uint32_t*>(xcb_get_property_value(reply.get())) == kIconicState;
}

bool isViewable(xcb_connection_t* c, xcb_window_t window) {
    XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Waits for the next event of the connection, up to the deadline.
XcbReply<xcb_generic_event_t> waitForEvent(xcb_connection_t* c, const QDeadlineTimer& deadline) {
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c))
            return XcbReply<xcb_generic_event_t>(event);
        const qint64 left = deadline.remainingTime();
        if (left == 0 || xcb_connection_has_error(c))
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(left));
    }
}

// The X server's current time: the time stamp of a property change on a window of our own.
xcb_timestamp_t serverTime(xcb_connection_t* c, xcb_window_t root, const QDeadlineTimer& deadline) {
    const xcb_window_t probe = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (auto event = waitForEvent(c, deadline)) {
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (notify->window == probe) {
                time = notify->time;
                break;
            }
        }
    }
    xcb_destroy_window(c, probe);
    return time;
}

DkWindowActivator::Result activateOnX11(quint32 windowId, int timeoutMs) {
    DkWindowActivator::Result result;
    const QDeadlineTimer deadline(timeoutMs);
    Connection connection;
    xcb_screen_t* screen = connection.ok() ? screenOf(connection) : nullptr;
    if (!screen) {
        result.detail = QStringLiteral("no X display");
        return result;
    }
    xcb_connection_t* c = connection.c;
    const auto window = xcb_window_t(windowId);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes) {
        result.detail = QStringLiteral("window %1 does not exist").arg(windowId);
        return result;
    }

    const xcb_window_t root = screen->root;
    const xcb_atom_t netActive = DkXcb::internAtom(c, "_NET_ACTIVE_WINDOW");
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    const xcb_timestamp_t now = serverTime(c, root, deadline);

    const bool wasMinimised = isMinimised(c, window);
    if (wasMinimised)
        xcb_map_window(c, window); // ICCCM: mapping an iconic window asks for its normal state
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);

    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = netActive;
    message.data.data32[0] = 1; // source: an application
    message.data.data32[1] = now;
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);

    // The window manager answers asynchronously: wait until it names the window active.
    for (;;) {
        if (activeWindow(c, root, netActive) == window && isViewable(c, window)) {
            result.activated = true;
            break;
        }
        auto event = waitForEvent(c, deadline);
        if (!event)
            break;
    }
    result.detail =
        QStringLiteral("window %1%2 %3")
            .arg(windowId)
            .arg(wasMinimised ? QStringLiteral(" (was minimised)") : QString())
            .arg(result.activated ? QStringLiteral("active") : QStringLiteral("not reported active"));
    return result;
}

// The startup-notification text: a quoted value, with quotes and backslashes escaped.
QByteArray removeMessage(const QByteArray& startupId) {
    QByteArray text = "remove: ID=\"";
    for (const char c : startupId) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + '"';
}

} // namespace

bool DkWindowActivator::endStartupNotification(const QByteArray& startupId) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || startupId.isEmpty())
        return false;
    Connection connection;
    xcb_screen_t* screen = connection.ok() ? screenOf(connection) : nullptr;
    if (!screen)
        return false;
    xcb_connection_t* c = connection.c;
    // The messages name a window of the sender: a small one of this connection.
    const xcb_window_t sender = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, sender, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t begin = DkXcb::internAtom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = DkXcb::internAtom(c, "_NET_STARTUP_INFO");
    // 20 bytes per message, the text ends with its NUL.
    const QByteArray text = removeMessage(startupId) + '\0';
    for (qsizetype offset = 0; offset < text.size(); offset += 20) {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = sender;
        message.type = offset == 0 ? begin : more;
        std::memcpy(message.data.data8, text.constData() + offset,
                    size_t(qMin<qsizetype>(20, text.size() - offset)));
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_destroy_window(c, sender);
    // A round trip before the connection closes: a server that sees the hang-up first drops
    // the requests it has not read yet.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return !xcb_connection_has_error(c);
}

DkWindowActivator::Result DkWindowActivator::activate(quint32 window, int timeoutMs) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return activateOnX11(window, timeoutMs);
    Result result;
    if (platform.startsWith(QLatin1String("wayland")))
        result.detail = QStringLiteral("on Wayland a client cannot bring another client's window forward");
    else
        result.detail =
            QStringLiteral("no window system to activate a window on (platform %1)").arg(platform);
    return result;
}
