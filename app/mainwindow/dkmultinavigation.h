#pragma once

#include "dknavigationsbar.h"

#include <QList>
#include <QVector>
#include <memory>

class DkHLine;
class DkMaskLabel;
class DkNavationMoveItem;
class DkNavigationAvatar;
class DkNavigationItem;
class DkTabStripDrag;
class IDkTabWindow;
class QHBoxLayout;
class QLayout;
class QPushButton;

namespace DkCore {
class IDkAccountService;
} // namespace DkCore

/**
 * The main window's tab strip and title bar: the user's picture, the home tab, the document
 * tabs, a filler and the window buttons. Document tabs can be reordered by dragging
 * (DkTabStripDrag); that changes the strip only, never the order of the window's stack. Tab
 * actions go through DkMultiWindowsManager. The strip is its own event filter for the tab
 * shortcuts that reach it while it has the focus; the picture is DkNavigationAvatar's.
 */
class DkMultiNavigation : public DkNavigationsBar {
    Q_OBJECT

public:
    /** window is the main window, parent and controlled window; account null: DkCore's. */
    explicit DkMultiNavigation(QWidget* window, DkCore::IDkAccountService* account = nullptr);
    ~DkMultiNavigation() override;

    static int minTabWidth();
    static int maxTabWidth();
    static int homeTabWidth();

    bool canAddTab() const;
    void addItem(IDkTabWindow* tab);
    void addHomeItem(IDkTabWindow* tab);
    void updateItem(IDkTabWindow* tab);
    void selectItem(IDkTabWindow* tab);
    /** Deletes the tab's item and returns its former index, -1 when the tab has none. */
    int removeItem(IDkTabWindow* tab);
    IDkTabWindow* tabAt(int index) const;
    int count() const { return int(m_items.size()); }
    void clearItems();
    void updateSelection(int index, bool selected);

    /** The tabs in strip order. */
    QList<IDkTabWindow*> stripTabs() const;
    DkNavigationItem* itemAt(int index) const;
    DkNavationMoveItem* moveItem() const { return m_moveItem; }
    DkMaskLabel* headLabel() const { return m_headLabel; }
    QPushButton* minimizeButton() const { return m_minimizeButton; }
    QPushButton* maximizeButton() const { return m_maximizeButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QHBoxLayout* mainLayout() const { return m_mainLayout; }
    /** The icon name the maximize button shows: "maximize" or "normalize". */
    QString maximizeIconName() const { return m_maximizeIconName; }

    /** The item under point (edges included), or null. */
    DkNavigationItem* itemAtPoint(const QPoint& point) const;
    /** Moves item just before (or after) target, in the strip and its layout; the strip's
     *  order changes and the tabs' listeners hear of it. */
    void placeItem(DkNavigationItem* item, DkNavigationItem* target, bool after);

Q_SIGNALS:
    void sendHeadImageClick();

public Q_SLOTS:
    void onClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void onWindowMaximized() override;
    void onWindowRestored() override;

private:
    void createWindowButtons();
    QLayout* buildHeadColumn();
    QLayout* buildButtonColumn();
    void buildLayout(QLayout* headColumn, QLayout* buttonColumn);
    void connectControls();
    QList<QPushButton*> windowButtons() const;
    int indexOfTab(IDkTabWindow* tab) const;
    void setMaximizeIcon(const QString& name);

    DkMaskLabel* m_headLabel = nullptr;
    QHBoxLayout* m_mainLayout = nullptr;
    DkHLine* m_fillerLine = nullptr;
    QPushButton* m_minimizeButton = nullptr;
    QPushButton* m_maximizeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QVector<DkNavigationItem*> m_items;
    DkNavationMoveItem* m_moveItem = nullptr;
    std::unique_ptr<DkTabStripDrag> m_drag;
    std::unique_ptr<DkNavigationAvatar> m_avatar;
    QString m_maximizeIconName;
};
