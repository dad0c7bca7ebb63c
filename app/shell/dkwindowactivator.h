#pragma once

#include <QByteArray>
#include <QString>

/**
 * Brings a window of another process of this user to the front.
 *
 * On X11 (its own xcb connection): the window is un-minimised (mapped again), raised and
 * asked to become active with a _NET_ACTIVE_WINDOW message carrying the server's current
 * time; then the root's _NET_ACTIVE_WINDOW is watched until the window manager names the
 * window, for at most timeoutMs. On Wayland no client may activate another's surface:
 * the call logs why it does nothing and returns false.
 */
namespace DkWindowActivator {

struct Result {
    bool activated = false; // the window manager reports the window active and it is mapped
    QString detail;         // what happened, for the log
};

Result activate(quint32 window, int timeoutMs);

/**
 * X11: tells the launcher that the launch with startup id is over ("remove" of the
 * startup-notification protocol, _NET_STARTUP_INFO messages to the root), so its busy
 * feedback ends although this process shows no window. False when there is no X display.
 */
bool endStartupNotification(const QByteArray& startupId);

} // namespace DkWindowActivator
