#pragma once

#include <QWidget>

class DkNavigationItem;

/**
 * The floating copy of a tab that follows the cursor while the tab is dragged; the real
 * item meanwhile stays behind as an empty slot. A child of the strip, hidden between drags.
 */
class DkNavationMoveItem : public QWidget {
    Q_OBJECT

public:
    explicit DkNavationMoveItem(QWidget* parent);

    /** Copies item (title, icon or loading animation, size, selected look) and shows the
     *  copy over it. A copy made for an earlier drag is dropped. */
    virtual void setItem(DkNavigationItem* item);
    /** The dragged item; null before the first drag. */
    virtual DkNavigationItem* item() const { return m_item; }
    virtual void hide();
    virtual void show();
    /** Moves the left edge to x, keeping y and the size; nothing before the first setItem. */
    virtual void moveToX(int x);
    virtual bool isVisible() const;

    DkNavigationItem* copy() const { return m_copy; }

private:
    DkNavigationItem* m_item = nullptr;
    DkNavigationItem* m_copy = nullptr;
};
