#include "dkframerules.h"

namespace DkFrameRules {

namespace {

enum Band { Low, Middle, High };

// Which third of the grid v falls in along one axis, with inclusive bounds on both sides.
Band bandOf(int v, int outerLow, int outerHigh, int margin) {
    if (outerLow <= v && v <= outerLow + margin)
        return Low;
    if (outerHigh - margin <= v && v <= outerHigh)
        return High;
    return Middle;
}

} // namespace

int resizeCommandAt(const QSize& borderSize, int margin, const QPoint& pos) {
    // Outer rectangle (0, 0) to (width - 1, height - 1); inner one margin pixels inside it.
    const Band row = bandOf(pos.y(), 0, borderSize.height() - 1, margin);
    const Band column = bandOf(pos.x(), 0, borderSize.width() - 1, margin);
    static const int grid[3][3] = {
        {ResizeTopLeft, ResizeTop, ResizeTopRight},
        {ResizeLeft, NoResize, ResizeRight},
        {ResizeBottomLeft, ResizeBottom, ResizeBottomRight},
    };
    return grid[row][column];
}

Qt::CursorShape cursorForCommand(int command) {
    switch (command) {
    case ResizeTopLeft:
    case ResizeBottomRight:
        return Qt::SizeFDiagCursor;
    case ResizeTopRight:
    case ResizeBottomLeft:
        return Qt::SizeBDiagCursor;
    case ResizeTop:
    case ResizeBottom:
        return Qt::SizeVerCursor;
    case ResizeLeft:
    case ResizeRight:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

Qt::Edges edgesForCommand(int command) {
    switch (command) {
    case ResizeLeft:
        return Qt::LeftEdge;
    case ResizeRight:
        return Qt::RightEdge;
    case ResizeTop:
        return Qt::TopEdge;
    case ResizeBottom:
        return Qt::BottomEdge;
    case ResizeTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case ResizeTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case ResizeBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case ResizeBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

QRect borderGeometry(const QRect& target, int margin) {
    return target.adjusted(-margin, -margin, margin, margin);
}

QRect workAreaForAutoHideTaskbar(const QRect& workArea, const QRect& taskbar) {
    if (taskbar.isNull() || !workArea.isValid())
        return workArea;
    // Edges as exclusive bounds, the way a desktop reports them.
    const int wl = workArea.x(), wt = workArea.y();
    const int wr = wl + workArea.width(), wb = wt + workArea.height();
    const int tl = taskbar.x(), tt = taskbar.y();
    const int tr = tl + taskbar.width(), tb = tt + taskbar.height();

    const bool acrossColumns = tl < wr && tr > wl; // shares columns with the work area
    const bool acrossRows = tt < wb && tb > wt;

    // A bar lies along a side when it reaches that side and not the opposite one: a side
    // bar spanning the full height reaches the bottom too, but lies along its own side.
    if (acrossColumns && tb >= wb && tt > wt)
        return workArea.adjusted(0, 0, 0, -1);
    if (acrossRows && tl <= wl && tr < wr)
        return workArea.adjusted(1, 0, 0, 0);
    if (acrossRows && tr >= wr && tl > wl)
        return workArea.adjusted(0, 0, -1, 0);
    if (acrossColumns && tt <= wt && tb < wb)
        return workArea.adjusted(0, 1, 0, 0);
    return workArea;
}

} // namespace DkFrameRules
