#include "dknavationmoveitem.h"

#include "dknavigationitem.h"
#include "idktabwindow.h"

DkNavationMoveItem::DkNavationMoveItem(QWidget* parent)
    : QWidget(parent) {
    // The copy only shows; presses and moves belong to the strip below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DkNavationMoveItem::setItem(DkNavigationItem* item) {
    m_item = item;
    delete m_copy;
    m_copy = nullptr;
    if (!item)
        return;
    m_copy = new DkNavigationItem(item->tab(), true, this);
    m_copy->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_copy->setGeometry(0, 0, item->width(), item->height());
    m_copy->setSelectedStyle();
    m_copy->setText(item->tab() ? item->tab()->title() : item->text());
    if (item->iconPath().isEmpty())
        m_copy->startLoading();
    else
        m_copy->showIcon(item->iconPath());
    m_copy->show();
    setGeometry(item->geometry());
    raise();
    show();
}

void DkNavationMoveItem::hide() {
    QWidget::hide();
}

void DkNavationMoveItem::show() {
    QWidget::show();
}

void DkNavationMoveItem::moveToX(int x) {
    if (!m_item)
        return;
    move(x, y());
}

bool DkNavationMoveItem::isVisible() const {
    return QWidget::isVisible();
}
