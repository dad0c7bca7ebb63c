#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

/**
 * What the X server and its window manager say about the windows of other processes,
 * through a connection of its own ($DISPLAY). Input and minimising go through xdotool.
 */
namespace ZebE2eX11 {

bool windowManagerRunning();
/** The managed top-level windows (_NET_CLIENT_LIST) whose _NET_WM_PID is pid, without the
 *  windows transient for another (shadow borders, dialogs). */

QList<quint32> windowsOfProcess(qint64 pid);
/** The root's _NET_ACTIVE_WINDOW; 0 when none. */
quint32 activeWindow();
/** XCB map state (0 unmapped, 2 viewable), -1 when the window does not exist. */
int mapState(quint32 window);
/** ICCCM WM_STATE is Iconic. */
bool isMinimised(quint32 window);
/** The window's title (_NET_WM_NAME). */
QString title(quint32 window);
/** The window's geometry in root coordinates. */
QRect geometry(quint32 window);
/** The first managed window titled title, whichever process shows it; 0 when none. */
quint32 windowTitled(const QString& title);
/** The _NET_WM_PID of window; 0 when it has none. */
qint64 processOf(quint32 window);
/** A shown pop-up of pid
 (an override-redirect top-level such as a menu); 0 when none. */
quint32 popupOfProcess(qint64 pid);
/** The managed windows of pid that are transient for another (shadow borders, dialogs). */

QList<quint32> transientWindowsOfProcess(qint64 pid);

bool minimise(quint32 window);
/**
 * The window manager has taken window over and would act on a close: it is in
 * _NET_CLIENT_LIST, its WM_STATE is Normal, it is viewable, and _NET_WM_ALLOWED_ACTIONS
 * holds _NET_WM_ACTION_CLOSE.
 */
bool isManagedForClose(quint32 window);
/** What the window manager says about window, for a test's message. */
QString describe(quint32 window);
/** Asks the window manager to close window (_NET_CLOSE_WINDOW), as its close button would. */
bool close(quint32 window);
/**
 * Closes every window of pid once, as a user would, each when isManagedForClose() holds
 * (waiting for it up to timeoutMs); false, with why, when pid shows no window or one
 * never becomes closable.
 */
bool closeWindowsOf(qint64 pid, int timeoutMs, QString* why);

/** Gives the focus to window through the window manager (xdotool windowactivate). */
bool activate(quint32 window);

/** Real key strokes to the focused window (xdotool key, e.g. "ctrl+w"; each key of a chord
 *  is pressed in order, then released in the same order, modifiers first). */
bool key(const QString& keys);
/** A left click at point p of the screen (xdotool). */
bool clickAt(const QPoint& p);
/** The viewable windows below window, at any depth, each with its place in root coordinates. */
QList<QPair<quint32, QRect>> viewableDescendants(quint32 window);
/** What the screen shows in area (root coordinates), as a compositing manager presents it too. */
QImage grab(const QRect& area);
/** The area once it has stopped changing (two grabs 400 ms apart alike); null after timeoutMs. */
QImage grabSettled(const QRect& area, int timeoutMs);
/** A compositing manager owns the selection _NET_WM_CM_S0. */
bool compositing();

/** The whole screen as a PNG at path (ImageMagick's import of the root window); false if not. */
bool saveScreen(const QString& path);
/** After a failed test function: the screen to "<temp>/<test>-<function>.png", for a person to look at. */
void saveScreenIfFailed(const QString& test);

} // namespace ZebE2eX11
