#pragma once

#include <QRect>
#include <Qt>

/** Pure rules of the tab strip: room for tabs, the drag and the tab shortcuts. */
namespace DkNavigationRules {

/**
 * The strip has room for one more tab when the width left for document tabs, shared by
 * the items already there (the home item included), gives each at least minTabWidth.
 */
bool canAddTab(int stripWidth, int headWidth, int buttonsWidth, int homeWidth, int itemCount,
               int minTabWidth);

/** r contains p, its right and bottom edges included. */
bool containsInclusive(const QRect& r, const QPoint& p);

/** Where a dragged ghost may go: x held between the limits (left first). */
struct GhostPlace {
    int x = 0;
    bool clamped = false; // the ghost met a limit; the cursor then holds it by its middle
};
GhostPlace clampGhost(int x, int leftLimit, int rightLimit);

/** Moving left, the ghost's left edge gx takes the target's place once it is in the
 *  target's left half (edges included). */
bool takesPlaceMovingLeft(const QRect& target, int gx);
/** Moving right, the ghost's right edge gx passes the target once it is in the target's
 *  right half (edges included). */
bool takesPlaceMovingRight(const QRect& target, int gx);

/** Tab shortcut actions: 0 F5, 1 Ctrl+R, 2 Ctrl+W, 3 Ctrl+Tab, 4 Ctrl+Shift+Tab; -1 none.
 *  Ctrl shortcuts need exactly their modifiers; F5 takes any; repeats count for nothing. */
int tabShortcutAction(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

/** Index of the tab after current among count tabs, the first after the last; -1 when
 *  there are fewer than two tabs or current is not one of them. */
int nextTabIndex(int current, int count);
/** The same backwards: the last before the first. */
int previousTabIndex(int current, int count);

} // namespace DkNavigationRules
