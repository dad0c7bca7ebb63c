#pragma once

#include <QObject>

class DkMultiNavigation;
class QFrame;

/**
 * The tab strip with the keyboard alone: the strip takes the focus with Tab, Left and Right
 * (Home, End) move a focus mark from tab to tab, Enter or Space makes the marked tab the
 * current one and Delete closes it (the home tab stays). The mark is drawn only while the
 * strip has the focus. Keys with modifiers go on to the strip's own shortcuts.
 */
class DkTabStripKeyboard final : public QObject {
    Q_OBJECT

public:
    explicit DkTabStripKeyboard(DkMultiNavigation* strip);

    /** The marked tab's index, -1 while the strip has no focus or no tabs. */
    int focusedIndex() const;
    const QFrame* focusMark() const { return m_mark; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(int key);
    int currentIndex() const;
    void passOnWindowFocus();
    void markAt(int index);

    DkMultiNavigation* m_strip = nullptr;
    QFrame* m_mark = nullptr;
    int m_index = -1;
};
