#pragma once

#include <QByteArray>
#include <QList>

struct xcb_connection_t;

/**
 * Hears the startup-notification messages (_NET_STARTUP_INFO_BEGIN / _NET_STARTUP_INFO)
 * sent to the root window, as a launcher does, on a connection of its own ($DISPLAY).
 */
class ZebE2eStartupInfo final {
public:
    ZebE2eStartupInfo();
    ~ZebE2eStartupInfo();
    ZebE2eStartupInfo(const ZebE2eStartupInfo&) = delete;
    ZebE2eStartupInfo& operator=(const ZebE2eStartupInfo&) = delete;

    bool isListening() const;
    /** The complete messages heard so far (e.g. "remove: ID=\"...\""), oldest first. */
    QList<QByteArray> messages();

private:
    xcb_connection_t* m_connection = nullptr;
    quint32 m_begin = 0;
    quint32 m_more = 0;
    QList<QByteArray> m_messages;
    QList<QPair<quint32, QByteArray>> m_partial; // by sender window
};
