#pragma once

#include <Qt>

class QMouseEvent;
class QWidget;
class QWindow;

/**
 * Hands a resize or a move of window over to the window manager, as if the user had
 * pressed on the given edges of its frame or on its title bar; press is the event that
 * pressedWidget received and that starts the operation.
 *
 * On X11 the request is sent with that position. QWindow::startSystemResize() and
 * startSystemMove() start from the last pointer position the window itself saw, which is
 * stale when the press happened on another window (a shadow border around window) and
 * makes the window jump by the difference; under openbox a move started that way from a
 * title bar also left the window's corner under the pointer. Other window systems get
 * Qt's requests.
 *
 * Returns false when the window system cannot run the operation.
 */
namespace DkSystemMoveResize {

bool startResize(QWindow* window, Qt::Edges edges, QWidget* pressedWidget, const QMouseEvent& press);

/** The same for a move of window, as if its title bar were dragged from the press. */
bool startMove(QWindow* window, QWidget* pressedWidget, const QMouseEvent& press);

} // namespace DkSystemMoveResize
