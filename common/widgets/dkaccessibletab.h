#pragma once

#include <QAccessibleWidget>
#include <QWidget>

/**
 * What a screen reader is told of a widget that acts as one tab of a row: a tab, named by the
 * item's text() unless it has an accessible name of its own, selectable, and selected when the
 * item's isSelected() says so. Item is the widget class.
 */
template <class Item> class DkAccessibleTab final : public QAccessibleWidget {
public:
    explicit DkAccessibleTab(Item* item)
        : QAccessibleWidget(item, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? item()->text() : name;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = item()->isSelected();
        return s;
    }

private:
    Item* item() const { return static_cast<Item*>(widget()); }
};
