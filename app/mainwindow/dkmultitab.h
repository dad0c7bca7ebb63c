#pragma once

#include <QList>
#include <QStackedWidget>

class IDkTabWindow;

/**
 * The stack of the main window's tab pages. Each page is the QWidget of an IDkTabWindow;
 * tabs() keeps the order in which they were added, whatever the strip shows.
 */
class DkMultiTab : public QStackedWidget {
    Q_OBJECT

public:
    explicit DkMultiTab(QWidget* parent = nullptr);

    /** The tab's widget becomes a page; returns its index, -1 for a tab without a widget. */
    int addTab(IDkTabWindow* tab);
    /** Takes the page out (the widget loses its parent); the tab is not deleted. */
    void removeTab(IDkTabWindow* tab);
    /** Takes out and deletes every page. */
    void removeAllTabs();
    void setCurrentTab(IDkTabWindow* tab);
    IDkTabWindow* currentTab() const;
    QList<IDkTabWindow*> tabs() const { return m_tabs; }
    bool containsTab(IDkTabWindow* tab) const { return m_tabs.contains(tab); }

    static QWidget* widgetOf(IDkTabWindow* tab);

private:
    QList<IDkTabWindow*> m_tabs;
};
