#include "dkmultinavigationrules.h"

namespace DkNavigationRules {

bool canAddTab(int stripWidth, int headWidth, int buttonsWidth, int homeWidth, int itemCount,
               int minTabWidth) {
    // The home item always exists when this is asked; a strip without it divides by one.
    const int items = itemCount > 0 ? itemCount : 1;
    const int available = stripWidth - headWidth - buttonsWidth - homeWidth;
    return available / items >= minTabWidth;
}

bool containsInclusive(const QRect& r, const QPoint& p) {
    return r.x() <= p.x() && p.x() <= r.x() + r.width() && r.y() <= p.y() && p.y() <= r.y() + r.height();
}

GhostPlace clampGhost(int x, int leftLimit, int rightLimit) {
    GhostPlace place{x, false};
    if (place.x < leftLimit) {
        place.x = leftLimit;
        place.clamped = true;
    }
    if (place.x > rightLimit) {
        place.x = rightLimit;
        place.clamped = true;
    }
    return place;
}

bool takesPlaceMovingLeft(const QRect& target, int gx) {
    return target.x() <= gx && gx <= target.x() + target.width() / 2;
}

bool takesPlaceMovingRight(const QRect& target, int gx) {
    return target.x() + target.width() / 2 <= gx && gx <= target.x() + target.width();
}

int tabShortcutAction(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    if (autoRepeat)
        return -1;
    // The keypad flag says where a key is, not which modifiers are held.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_F5)
        return 0;
    if (held == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_R:
            return 1;
        case Qt::Key_W:
            return 2;
        case Qt::Key_Tab:
            return 3;
        default:
            return -1;
        }
    }
    // With Shift held, X11 and Qt report the Tab key as Backtab.
    if (held == (Qt::ControlModifier | Qt::ShiftModifier) && (key == Qt::Key_Tab || key == Qt::Key_Backtab))
        return 4;
    return -1;
}

int nextTabIndex(int current, int count) {
    if (count < 2 || current < 0 || current >= count)
        return -1;
    return current + 1 < count ? current + 1 : 0;
}

int previousTabIndex(int current, int count) {
    if (count < 2 || current < 0 || current >= count)
        return -1;
    return current > 0 ? current - 1 : count - 1;
}

} // namespace DkNavigationRules
