#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace DkCef {
class ICefZEBCloud;
}

/**
 * A tab's page in full screen. The tab's widget (host) becomes a window of its own over the
 * whole screen while the main windows hide; it goes back into its stack, and the main
 * windows come back, when the page leaves full screen, when the tab is hidden by another one
 * or when it closes. Owned by the tab's web view; all of it runs on the GUI thread.
 */
class DkWebviewFullScreen final : public QObject {
    Q_OBJECT

public:
    /** page, the view's browser (may be null), gets the keyboard once shown and is told when
     *  its tab leaves full screen without it. */
    DkWebviewFullScreen(QWidget* host, DkCef::ICefZEBCloud* page, QObject* parent);

    bool isActive() const { return m_active; }
    /** The page entered (true) or left full screen; a repeated state does nothing. */
    void setActive(bool active);
    /** The web view was hidden; spontaneous: by the window system (minimised). */
    void viewHidden(bool spontaneous);
    /** The tab closes: the main windows come back at once. */
    void release();

private:
    void enter();
    void leave();
    void showHost();
    void showHiddenWindows();

    QWidget* m_host;
    DkCef::ICefZEBCloud* m_page;
    bool m_active = false;
    bool m_shown = false;                     // the host is on screen in full screen
    bool m_changing = false;                  // the host's own hide while it becomes a window or a page again
    QList<QPointer<QWidget>> m_hiddenWindows; // the main windows that full screen hid
};
