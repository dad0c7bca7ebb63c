#pragma once

#include <QPoint>

class DkMultiNavigation;
class DkNavigationItem;

/**
 * Dragging a document tab along the strip. The strip's ghost (DkNavationMoveItem) follows the
 * cursor between the home tab and the window buttons while the dragged item stays behind as
 * an empty slot; it takes the place of a document tab the ghost covers by half. Only the
 * strip's order changes (DkMultiNavigation::placeItem), never the window's stack.
 */
class DkTabStripDrag final {
public:
    explicit DkTabStripDrag(DkMultiNavigation* strip);

    bool isDragging() const;
    /** The left button went down at point: a document tab there starts a drag. */
    void press(const QPoint& point);
    /** The cursor moved; a move without the button ends a drag whose release went elsewhere. */
    void move(const QPoint& point, bool buttonDown);
    /** The dragged item takes its title back and the ghost goes. */
    void end();

private:
    void dragTo(const QPoint& point);
    void reorderLeft();
    void reorderRight();
    /** A document tab other than the dragged one at point, or null. */
    DkNavigationItem* otherDocumentAt(const QPoint& point) const;

    DkMultiNavigation* m_strip;
    int m_grabOffset = 0;
};
