#pragma once

#include <QRect>

/**
 * The task bar that hides itself, on X11: a dock window (_NET_WM_WINDOW_TYPE_DOCK) that
 * reserves no space (no _NET_WM_STRUT_PARTIAL or _NET_WM_STRUT, or only zeros), as
 * panels set to hide themselves are. A maximised frameless window then leaves one pixel
 * along the bar's side free, so that the pointer can still bring the bar out. Docks
 * that reserve space are already outside the work area the window manager reports.
 */
namespace DkAutoHideTaskbar {

/** The geometry of such a dock on the screen with geometry screen; null when there is none or not on X11. */
QRect find(const QRect& screen);

} // namespace DkAutoHideTaskbar
