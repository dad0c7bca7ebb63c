#pragma once

#include <QList>
#include <QRect>
#include <QString>

class IDkTabWindow;

/**
 * Tab management of the main window. The rest of the program reaches it through
 * DkMultiWindowsManager, never through the window itself. Every operation runs on the GUI
 * thread. Tabs handed to addTab / addHomeTab become the window's: it deletes them when they
 * are closed, when the window goes, and (addTab) when it refuses them.
 */
class IDkMultiWindows {
public:
    /** The first call sizes and centres the window on screen; every call shows it with a fade. */
    virtual void showMainWindow(QRect screen) = 0;
    /** showMainWindow with the screen that currently holds the window. */
    virtual void reshow() = 0;
    /** The strip has room for one more tab. */
    virtual bool canAddTab() = 0;
    /** Adds a document or page tab and returns true. Without room it shows the too-many-tabs
     *  tip, deletes the tab at once (with any browser handed to it) and returns false: after
     *  a refusal the caller must not touch the tab again. */
    virtual bool addTab(IDkTabWindow* tab) = 0;
    /** Adds the home tab, without the room check. */
    virtual void addHomeTab(IDkTabWindow* tab) = 0;
    /** Makes the tab the current page and selects its item; a tab not in the window: nothing. */
    virtual void activateTab(IDkTabWindow* tab) = 0;
    /** Removes and deletes the tab; a closed current tab hands the focus to its left neighbour. */
    virtual void closeTab(IDkTabWindow* tab) = 0;
    /** The strip refreshes the tab's title, icon or loading animation. */
    virtual void updateTab(IDkTabWindow* tab) = 0;
    virtual void setWindowTitle(const QString& title) = 0;
    virtual void deleteLater() = 0;
    /** Removes and deletes every tab. */
    virtual void closeAllTabs() = 0;
    virtual void hide() = 0;
    /** Shows "too many documents" over the window. */
    virtual void showTooManyTabsTip() = 0;
    /** Runs the expired sign-in dialog modally over the window; returns its result. */
    virtual int showExpireTip() = 0;
    /** The tabs in the order they were added (not the order of the strip). */
    virtual QList<IDkTabWindow*> tabs() = 0;
    /** The current tab, null when there is none. */
    virtual IDkTabWindow* currentTab() = 0;

protected:
    // Never deleted through this interface: the window is a QWidget and goes by deleteLater().
    ~IDkMultiWindows() = default;
};
