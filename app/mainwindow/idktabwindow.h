#pragma once

#include "dktabkind.h"

#include <QObject>
#include <QString>

/**
 * One tab of the main window. The main window holds its tabs only through this interface
 * and deletes a closed tab through the virtual destructor. Every implementation is also a
 * QWidget (the page shown in the window's stack), found from the interface with a dynamic
 * cast; the interface answers qobject_cast. All operations run on the GUI thread.
 */
class IDkTabWindow {
public:
    virtual ~IDkTabWindow() = default;

    /** Text of the tab in the strip. */
    virtual QString title() = 0;
    /** Path of the tab's icon image. */
    virtual QString iconPath() = 0;
    /** The page is loading; the strip animates the tab meanwhile. */
    virtual bool isLoading() = 0;
    /** 0 home tab, 1 page tab, 2 document tab. */
    virtual int mode() = 0;
    /** The URL that identifies the tab, used to find an open tab by URL. */
    virtual QString url() = 0;
    /** Loads the current page again. */
    virtual void reload() = 0;
    /** Starts showing the tab's URL. */
    virtual void loadPage() = 0;
    /** The main window starts to move or resize. */
    virtual void notifyMoveOrResizeStarted() = 0;
    /** The document kind the tab was opened with (its icon; what a stored session keeps). */
    virtual DkTabKind kind() = 0;
};

#define IDkTabWindow_iid "com.corvane.zebdocs.IDkTabWindow"
Q_DECLARE_INTERFACE(IDkTabWindow, IDkTabWindow_iid)
