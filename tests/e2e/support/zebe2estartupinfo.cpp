#include "zebe2estartupinfo.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

quint32 atomOf(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const quint32 atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

ZebE2eStartupInfo::ZebE2eStartupInfo() {
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    m_begin = atomOf(m_connection, "_NET_STARTUP_INFO_BEGIN");
    m_more = atomOf(m_connection, "_NET_STARTUP_INFO");
    // Launchers' messages go to the root with the property-change mask.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(m_connection, it.data->root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
        std::free(error);
        m_begin = 0;
    }
}

ZebE2eStartupInfo::~ZebE2eStartupInfo() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool ZebE2eStartupInfo::isListening() const {
    return m_connection && !xcb_connection_has_error(m_connection) && m_begin != 0;
}

QList<QByteArray> ZebE2eStartupInfo::messages() {
    if (!isListening())
        return m_messages;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->format == 8 && (message->type == m_begin || message->type == m_more)) {
                qsizetype index = -1;
                for (qsizetype i = 0; i < m_partial.size(); ++i) {
                    if (m_partial.at(i).first == message->window)
                        index = i;
                }
                if (message->type == m_begin) {
                    if (index >= 0)
                        m_partial.removeAt(index);
                    m_partial.append({message->window, QByteArray()});
                    index = m_partial.size() - 1;
                }
                if (index >= 0) {
                    const char* data = reinterpret_cast<const char*>(message->data.data8);
                    const qsizetype length = qsizetype(strnlen(data, 20));
                    m_partial[index].second.append(data, length);
                    if (length < 20) { // the NUL: the message is complete
                        m_messages.append(m_partial.at(index).second);
                        m_partial.removeAt(index);
                    }
                }
            }
        }
        std::free(event);
    }
    return m_messages;
}
