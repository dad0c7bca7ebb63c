#pragma once

#include <QRect>
#include <Qt>

/**
 * The geometry decisions of the frameless window frame, free of any window: which resize
 * a spot of a shadow border starts, which cursor it shows, where the border lies around
 * its window, and how much of a work area a maximised window may take.
 */
namespace DkFrameRules {

/** Resize commands: the system size command plus the sizing edge; 0 means no resize. */
enum ResizeCommand : int {
    NoResize = 0,
    ResizeLeft = 0xF001,
    ResizeRight = 0xF002,
    ResizeTop = 0xF003,
    ResizeTopLeft = 0xF004,
    ResizeTopRight = 0xF005,
    ResizeBottom = 0xF006,
    ResizeBottomLeft = 0xF007,
    ResizeBottomRight = 0xF008,
};

/**
 * The command of the zone that holds pos (local to a border of size borderSize). The
 * border's outer rectangle ends one pixel inside its right and bottom edge; a position
 * within margin of an outer edge, both bounds included, is in that edge's row or column.
 */
int resizeCommandAt(const QSize& borderSize, int margin, const QPoint& pos);

/** The cursor of a zone: diagonal, vertical or horizontal arrows, the plain arrow for none. */
Qt::CursorShape cursorForCommand(int command);

/** The window edges a command moves; empty for NoResize and unknown values. */
Qt::Edges edgesForCommand(int command);

/** The border window around a window at target: margin pixels larger on every side. */
QRect borderGeometry(const QRect& target, int margin);

/**
 * Leaves one pixel of the work area free for a taskbar that hides itself, on the side of
 * the work area the taskbar lies along (checked bottom, left, right, top), so that the
 * bar can still be called up over a maximised window. A null taskbar, or one that lies
 * along no side of it (a bar on another screen), leaves the work area unchanged.
 */
QRect workAreaForAutoHideTaskbar(const QRect& workArea, const QRect& taskbar);

} // namespace DkFrameRules
