#include "dktabstripdrag.h"

#include "dkdisplayscale.h"
#include "dkmasklabel.h"
#include "dkmultinavigation.h"
#include "dkmultinavigationrules.h"
#include "dknavationmoveitem.h"
#include "dknavigationitem.h"
#include "idktabwindow.h"

#include <QPushButton>

DkTabStripDrag::DkTabStripDrag(DkMultiNavigation* strip)
    : m_strip(strip) {}

bool DkTabStripDrag::isDragging() const {
    return m_strip->moveItem()->isVisible();
}

void DkTabStripDrag::press(const QPoint& point) {
    DkNavigationItem* item = m_strip->itemAtPoint(point);
    if (!item || !item->tab() || item->tab()->mode() == 0)
        return;
    DkNavationMoveItem* ghost = m_strip->moveItem();
    item->setContentVisible(false);
    ghost->setItem(item);
    m_grabOffset = point.x() - ghost->x();
}

void DkTabStripDrag::move(const QPoint& point, bool buttonDown) {
    if (buttonDown)
        dragTo(point);
    else
        end();
}

void DkTabStripDrag::end() {
    DkNavationMoveItem* ghost = m_strip->moveItem();
    if (!ghost->isVisible())
        return;
    if (DkNavigationItem* item = ghost->item())
        item->setContentVisible(true);
    ghost->hide();
}

void DkTabStripDrag::dragTo(const QPoint& point) {
    DkNavationMoveItem* ghost = m_strip->moveItem();
    const int leftLimit = m_strip->headLabel()->width() + DkMultiNavigation::homeTabWidth() +
                          int(DkAllCommon::dpiScaled(qreal(36)));
    const int rightLimit = m_strip->minimizeButton()->x() - ghost->width();
    const DkNavigationRules::GhostPlace place =
        DkNavigationRules::clampGhost(point.x() - m_grabOffset, leftLimit, rightLimit);
    if (place.clamped)
        m_grabOffset = ghost->width() / 2;
    const bool movingLeft = place.x < ghost->x();
    ghost->moveToX(place.x);
    if (movingLeft)
        reorderLeft();
    else
        reorderRight();
}

DkNavigationItem* DkTabStripDrag::otherDocumentAt(const QPoint& point) const {
    DkNavigationItem* target = m_strip->itemAtPoint(point);
    if (!target || !target->tab() || target->tab()->mode() == 0 || target == m_strip->moveItem()->item())
        return nullptr;
    return target;
}

void DkTabStripDrag::reorderLeft() {
    DkNavationMoveItem* ghost = m_strip->moveItem();
    const QPoint edge = ghost->pos();
    DkNavigationItem* target = otherDocumentAt(edge);
    if (target && DkNavigationRules::takesPlaceMovingLeft(target->geometry(), edge.x()))
        m_strip->placeItem(ghost->item(), target, false);
}

void DkTabStripDrag::reorderRight() {
    DkNavationMoveItem* ghost = m_strip->moveItem();
    const QPoint edge(ghost->x() + ghost->width(), ghost->y());
    DkNavigationItem* target = otherDocumentAt(edge);
    if (target && DkNavigationRules::takesPlaceMovingRight(target->geometry(), edge.x()))
        m_strip->placeItem(ghost->item(), target, true);
}
