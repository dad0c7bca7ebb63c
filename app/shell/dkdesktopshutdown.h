#pragma once

#include <QObject>
#include <atomic>
#include <thread>

class QSessionManager;
class QSocketNotifier;

/**
 * Ends the client in order when the desktop asks it to.
 *
 * SIGTERM, SIGINT and SIGHUP: the handler does nothing but write the signal's number into
 * a pipe, which a socket notifier reads on the GUI thread. The first signal quits the
 * application as closing its last window does, so the shut-down that follows the event
 * loop runs as usual and the process ends with 0. From that signal on, a watchdog thread
 * gives the shut-down boundMs: a second signal, or the time running out, writes the log
 * lines still queued and ends the process at once by the first signal's default action
 * (no crash dump: the crash handler's signals are other ones). During a shut-down that the
 * last window's close began, any of the three ends the process at once in the same way.
 *
 * The desktop session's end: the session manager's save requests (commitDataRequest,
 * saveStateRequest) are answered without asking the user anything; what the client keeps
 * between runs is stored as it changes, and the session manager's "die" that follows a
 * logout quits the application, which runs the same shut-down.
 *
 * One object installed at a time; install() and finish() on the GUI thread.
 */
class DkDesktopShutdown final : public QObject {
    Q_OBJECT
public:
    static constexpr int kBoundMs = 10000;

    explicit DkDesktopShutdown(int boundMs = kBoundMs);
    ~DkDesktopShutdown() override;

    /**
     * Installs the handlers of the three signals and, with a GUI application, listens to
     * the session manager. Call after the browser engine started: the engine resets these
     * signals' handlers when it starts. False when the pipe or a handler cannot be set up.
     */
    bool install();
    /**
     * After the event loop, before the shut-down: when no signal ended the loop (the last
     * window closed), one that comes during the shut-down ends the process at once.
     */
    void loopEnded();
    /**
     * After the orderly shut-down: the watchdog stands down and the three signals end the
     * process at once again.
     */
    void finish();

    /** The signal that started the shut-down; 0 while none did. */
    int requestedBy() const { return m_requestedBy; }

signals:
    /** A signal asked for the end; emitted on the GUI thread before the application quits. */
    void shutdownRequested(int signo);

private:
    void readSignals();
    void commitData(QSessionManager& manager);
    void saveState(QSessionManager& manager);
    void startWatchdog();
    static void watch(int readFd, int signo, int boundMs);
    /** Ends the process by signo's default action, after lastLine in the log. */
    [[noreturn]] static void endAtOnce(int signo, const QString& lastLine);
    static void restoreDefaults();

    int m_boundMs = kBoundMs;
    int m_pipe[2] = {-1, -1};
    int m_requestedBy = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::thread m_watchdog;
};
