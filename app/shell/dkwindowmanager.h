#pragma once

#include "dkactivationchannel.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <memory>

class DkActiveWindowSegment;
class DkLoginMainWindow;
class DkMainBrowser;
class DkSystemMonitor;
class QWidget;

/**
 * Owns the two top-level windows, of which at most one exists once a switch has
 * completed, the hand-over segment that tells a second start which window to bring
 * forward, and the system monitor thread.
 *
 * Each switch creates the new window on the screen of the old one, publishes the new
 * window's handle, then hides the old window and deletes it from the event loop (a switch
 * may be asked for from inside a handler of the window being replaced). The new window is
 * shown once its first page (the main window's home page, the login window's login page)
 * has loaded or failed, at the latest kPageWaitMs after the switch: painted while the page
 * loads, it would hold up the page, since the GUI thread also runs the engine's steps. The
 * old window stays until then. Of two switches asked for before the first new window is
 * shown, the later wins: a window still waiting to be shown is dropped by the other switch.
 * Both switches do nothing while their window is visible or waits to be shown. GUI thread
 * only.
 */
class DkWindowManager final {
public:
    static DkWindowManager& instance();

    DkWindowManager();
    ~DkWindowManager();
    DkWindowManager(const DkWindowManager&) = delete;
    DkWindowManager& operator=(const DkWindowManager&) = delete;

    /**
     * Logs the screens, starts the monitor thread at low priority and opens the activation
     * channel on which a second start hands over its launcher's token; once.
     */
    void start();
    /**
     * Closes the activation channel, deletes the windows (their browsers closed first),
     * releases the segment, stops and joins the monitor.
     */
    void uninit();

    void switchToMainWindow();
    void switchToLoginWindow();

    /**
     * In a second process. On X11: reads the running client's window from the segment and
     * brings it to the front, waiting until the window manager reports it active (at most
     * 3 s), then tells the running client of the launcher's tokens (if any). On Wayland only
     * the running client can ask the compositor: the tokens are handed to it over the
     * activation channel (at most 5 s for its answer). openFile, a document's id, goes over
     * the channel too: the running client opens it. False when nothing was brought forward.
     */
    bool activateRunningInstance(const QString& openFile = QString());

    /**
     * In the running client, for a second start's tokens: on Wayland asks the compositor to
     * activate the shown window with the token (Qt's xdg-shell takes it from the
     * environment once); on X11 only logs, the second start activates the window itself.
     * Returns the answer for the second start.
     */
    QByteArray activateForSecondStart(const DkActivationTokens& tokens);

    /** How long a new window waits for its first page before it is shown anyway. */
    static constexpr int kPageWaitMs = 500;

    DkMainBrowser* mainWindow() const { return m_mainWindow; }
    DkLoginMainWindow* loginWindow() const { return m_loginWindow; }

    /** The geometry of the screen that holds window; the primary screen's without one. */
    static QRect screenOf(const QWidget* window);

private:
    static void paintShownWidgetsOnce();
    void showMainWindow(QRect screen);
    void dropWaitingMainWindow();
    void dropWaitingLoginWindow();
    void showLoginWindow(QRect screen);
    void logScreens();
    void publish(QWidget* window);
    /** A second start's request: opens its document, then activateForSecondStart() with its tokens. */
    QByteArray receSecondStart(const DkActivationChannel::Request& request);
    /** Sends request to the running client; true when it answered that it took it. */
    bool handOver(const DkActivationChannel::Request& request);
    bool activateOnX11();

    bool m_started = false;
    DkMainBrowser* m_mainWindow = nullptr;
    bool m_mainWindowWaiting = false; // made, not shown yet
    bool m_loginWindowWaiting = false;
    DkLoginMainWindow* m_loginWindow = nullptr;
    std::unique_ptr<DkActiveWindowSegment> m_segment;
    std::unique_ptr<DkActivationChannel> m_activationChannel;
    QMetaObject::Connection m_fullScreenPublisher;
    QPointer<DkSystemMonitor> m_monitor;
};
