#pragma once

#include "dkstoredtab.h"
#include "dktabkind.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QWidget>

class IDkMultiWindows;
class IDkTabWindow;

namespace DkCef {
class ICefZEBCloud;
}

/** A tab to open with DkMultiWindowsManager::openNewTab, and what sets its opening apart. */
struct DkNewTab {
    QString url;
    int mode = 2;
    QString title;
    DkTabKind kind = TabHome;
    /** A page's pop-up browser for the tab to show; closed and deleted when no tab takes it. */
    DkCef::ICefZEBCloud* browser = nullptr;
    /** The home tab: the strip's first item, never refused for want of room. */
    bool home = false;
    /** Room is asked for before the tab is made, so nothing is made without it; false: the
     *  window refuses a tab it has no room for, after its tip, and deletes it. */
    bool askRoomFirst = true;
    /** When room was asked first and there is none, the too-many-tabs tip shows; false when
     *  the caller keeps the tab for later. */
    bool tipWhenNoRoom = true;
    /** The opened tab becomes the current one. */
    bool activate = true;
};

/**
 * The process-wide way to the main window's tabs. It forwards to the window registered
 * with setMultiWindows(); while none is registered every operation does nothing and
 * returns null, false or an empty list. addTab, addHomeTab, closeTab, currentTab and the
 * find operations hold one recursive lock, so that they may nest (a find inside an open).
 * Created on first use by instance() and never destroyed before exit.
 */
class DkMultiWindowsManager : public QObject {
    Q_OBJECT

public:
    static DkMultiWindowsManager* instance();

    /** The current main window, or null when it goes away. */
    void setMultiWindows(IDkMultiWindows* window);
    IDkMultiWindows* multiWindows() const { return m_window; }

    /** Hands tab to the window. Returns false when the tab was not taken (no window, or no
     *  room): the tab has then been deleted and must not be used again. */
    bool addTab(IDkTabWindow* tab);
    /** As addTab, without the room check. */
    bool addHomeTab(IDkTabWindow* tab);
    void closeTab(IDkTabWindow* tab);
    void updateTab(IDkTabWindow* tab);
    void activateTab(IDkTabWindow* tab);
    void reloadTab(IDkTabWindow* tab);
    IDkTabWindow* currentTab();
    bool canAddTab();
    void showTooManyTabsTip();
    int showExpireTip();
    QList<IDkTabWindow*> tabs();
    /** The tabs in the strip's order, which dragging changes; tabs() when the window does
     *  not tell its strip's order. */
    QList<IDkTabWindow*> tabsInStripOrder();

    /** Emits sendTabsChanged(); called by the window and the strip. */
    void notifyTabsChanged();
    /** A tab's page went full screen in window (a window of its own while the main window
     *  is hidden), or left it (null); emits sendFullScreenWindowChanged. */
    void notifyFullScreenWindow(QWidget* window);
    QWidget* fullScreenWindow() const { return m_fullScreenWindow; }

    /** The first tab whose mode() is 0. */
    IDkTabWindow* findHomeTab();
    /** The first tab whose url() is the account-centre URL. */
    IDkTabWindow* findAccountTab();
    /** The first tab whose url() equals url exactly. */
    IDkTabWindow* findTabByUrl(const QString& url);

    /**
     * Makes the tab (createDocumentTab), adds it to the window, loads its page and, when asked,
     * makes it current. Nothing opens without a window, without room in the strip (the home tab
     * aside) or when no tab can be made; a given browser is then closed and deleted, and a tab
     * the window refuses is deleted with its browser. Returns the opened tab, else null.
     */
    IDkTabWindow* openNewTab(const DkNewTab& tab);

    /** Activates the home tab, creating and loading it first when there is none. */
    void openHomeTab();
    /** Activates the account-centre tab, creating and loading it first when there is none. */
    void openAccountTab();

    /** Document tabs of a restored session that the strip had no room for: not open, still
     *  kept, and offered in the tab menu. */
    void setWaitingTabs(const QList<DkStoredTab>& tabs);
    QList<DkStoredTab> waitingTabs() const { return m_waiting; }
    /** Opens the waiting tab with url as a document tab and makes it current; it then leaves
     *  the waiting list. Without room (the too-many-tabs tip is shown) or without such a
     *  tab it stays as it was; returns whether the tab was opened. */
    bool openWaitingTab(const QString& url);

    /** The home page: the drive origin, path "/", the client's version and channel. */
    static QString homeUrl();
    /** The account centre: the account origin, "/usercenter/apps?hide=logout". */
    static QString accountUrl();

Q_SIGNALS:
    /** A tab was added, closed, activated, updated (title, icon, loading, address) or moved
     *  in the strip. */
    void sendTabsChanged();
    /** The window the user sees in place of the main window changed: a full-screen page's,
     *  or null when the main window is back. */
    void sendFullScreenWindowChanged(QWidget* window);

private:
    DkMultiWindowsManager() = default;

    IDkMultiWindows* m_window = nullptr;
    QRecursiveMutex m_lock;
    QList<DkStoredTab> m_waiting;
    QPointer<QWidget> m_fullScreenWindow;
};

/**
 * Creates a document tab (no parent) for openNewTab, showing browser when one is given (the tab
 * then owns it) or a browser of its own; defined beside the document tab. May return null, in
 * which case nothing is opened and browser is still the caller's.
 */
IDkTabWindow* createDocumentTab(const QString& url, int mode, const QString& title, DkTabKind kind,
                                DkCef::ICefZEBCloud* browser);
