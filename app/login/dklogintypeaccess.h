#pragma once

#include <QList>
#include <QObject>

class DkLoginTypeItem;
class QFrame;
class QWidget;

/**
 * The login types with the keyboard and for screen readers: each type is a tab (named by its
 * text, selected when chosen) that Tab reaches; Left and Right choose the previous or next type
 * and move the keyboard there, Enter or Space choose the type under the keyboard. A mark shows
 * where the keyboard is while a type has it by the keyboard; the window's first focus still
 * goes on to the page.
 */
class DkLoginTypeAccess final : public QObject {
    Q_OBJECT

public:
    /** items in the bar's order, children of bar. */
    DkLoginTypeAccess(QWidget* bar, const QList<DkLoginTypeItem*>& items);

    const QFrame* focusMark() const { return m_mark; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int index);
    void markOn(QWidget* item);
    void passOnWindowFocus(QWidget* item);

    QList<DkLoginTypeItem*> m_items;
    QFrame* m_mark = nullptr;
};
