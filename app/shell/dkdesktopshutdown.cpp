#include "dkdesktopshutdown.h"

#include "dkcrashhandler.h"
#include "dklog.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kShutdownSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler; -1 while no object is installed.
std::atomic<int> s_writeFd{-1};
// The signals this process handles (one that was ignored at start stays ignored).
std::atomic<bool> s_handled[NSIG] = {};

void onShutdownSignal(int signo) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    const int fd = s_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

const char* signalName(int signo) {
    switch (signo) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

// Today's log, found before the watchdog may need it: by then the GUI thread may be
// anywhere in the shut-down.
QByteArray s_logPath;

// One line to the standard error and to the log, each with a single write.
void writeLastLine(const QString& text) {
    const QByteArray line = DkAllCommon::logLine(QTime::currentTime(), text).toUtf8();
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
    const int fd = ::open(s_logPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

} // namespace

DkDesktopShutdown::DkDesktopShutdown(int boundMs)
    : m_boundMs(boundMs) {}

DkDesktopShutdown::~DkDesktopShutdown() {
    finish();
}

bool DkDesktopShutdown::install() {
    if (m_pipe[0] >= 0)
        return true;
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        DkAllCommon::writeLog(QStringLiteral("shutdown signals: no pipe (errno %1)").arg(errno));
        return false;
    }
    s_writeFd.store(m_pipe[1]);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DkDesktopShutdown::readSignals);

    struct sigaction action {};
    action.sa_handler = &onShutdownSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signo : kShutdownSignals)
        sigaddset(&action.sa_mask, signo);
    bool ok = true;
    for (int signo : kShutdownSignals) {
        struct sigaction previous {};
        ::sigaction(signo, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) // nohup and the like
            continue;
        s_handled[signo] = ::sigaction(signo, &action, nullptr) == 0;
        ok = ok && s_handled[signo];
    }

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &DkDesktopShutdown::commitData,
                Qt::DirectConnection);
        connect(app, &QGuiApplication::saveStateRequest, this, &DkDesktopShutdown::saveState,
                Qt::DirectConnection);
    }
    return ok;
}

void DkDesktopShutdown::restoreDefaults() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signo : kShutdownSignals) {
        if (s_handled[signo].exchange(false))
            ::sigaction(signo, &action, nullptr);
    }
}

void DkDesktopShutdown::finish() {
    if (m_pipe[0] < 0)
        return;
    restoreDefaults();
    s_writeFd.store(-1);
    if (m_watchdog.joinable()) {
        const unsigned char done = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_pipe[1], &done, 1);
        m_watchdog.join();
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
    m_pipe[0] = m_pipe[1] = -1;
}

void DkDesktopShutdown::readSignals() {
    s_logPath = QFile::encodeName(DkAllCommon::getLogFilePath());
    unsigned char bytes[16];
    const ssize_t n = ::read(m_pipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == 0)
            continue;
        if (m_requestedBy != 0) // two signals before the loop could see the first one
            endAtOnce(m_requestedBy, QStringLiteral("shutdown: a second signal after %1, ending at once")
                                         .arg(QLatin1String(signalName(m_requestedBy))));
        m_requestedBy = bytes[i];
    }
    if (m_requestedBy == 0)
        return;
    // From here on the watchdog reads the pipe: the GUI thread may be held up in the shut-down.
    m_notifier->setEnabled(false);
    DkAllCommon::writeLog(
        QStringLiteral("shutdown: %1 received").arg(QLatin1String(signalName(m_requestedBy))));
    startWatchdog();
    emit shutdownRequested(m_requestedBy);
    // As when the last window closes; a window that refuses to close (a dialog waiting for
    // an answer nobody will give) does not hold the end up.
    QCoreApplication::quit();
    QCoreApplication::exit(0);
}

void DkDesktopShutdown::loopEnded() {
    if (m_pipe[0] < 0 || m_watchdog.joinable())
        return;
    // The loop ended on its own (the last window closed): a signal now ends the process at
    // once, with no time given.
    m_notifier->setEnabled(false);
    s_logPath = QFile::encodeName(DkAllCommon::getLogFilePath());
    m_watchdog = std::thread(&DkDesktopShutdown::watch, m_pipe[0], 0, -1);
}

void DkDesktopShutdown::startWatchdog() {
    m_watchdog = std::thread(&DkDesktopShutdown::watch, m_pipe[0], m_requestedBy, m_boundMs);
}

void DkDesktopShutdown::watch(int readFd, int signo, int boundMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    const QString first = QLatin1String(signalName(signo));
    for (;;) {
        int waitMs = -1;
        if (boundMs >= 0) {
            waitMs =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (waitMs <= 0)
                endAtOnce(signo,
                          QStringLiteral("shutdown: not ended in time after %1, ending at once").arg(first));
        }
        pollfd watched{readFd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            endAtOnce(signo,
                      QStringLiteral("shutdown: not ended in time after %1, ending at once").arg(first));
        unsigned char bytes[16];
        const ssize_t n = ::read(readFd, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == 0) // finish(): the shut-down is over
                return;
            if (signo == 0)
                endAtOnce(bytes[i], QStringLiteral("shutdown: %1 during the shut-down, ending at once")
                                        .arg(QLatin1String(signalName(bytes[i]))));
            endAtOnce(signo, QStringLiteral("shutdown: a second signal after %1, ending at once").arg(first));
        }
    }
}

void DkDesktopShutdown::endAtOnce(int signo, const QString& lastLine) {
    // Lines that other threads still queue come first.
    if (void (*writer)() = DkCrashHandler::logWriterAfterCrash())
        writer();
    writeLastLine(lastLine);
    restoreDefaults();
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), signo);
    ::_exit(128 + signo);
}

// QGuiApplication's session management

void DkDesktopShutdown::commitData(QSessionManager& manager) {
    // Preferences, the session's tabs and the transfer queue are stored as they change,
    // and no document is edited here: nothing to ask the user. The engine writes its
    // cookies and storage when it stops, in the shut-down that the session's end brings.
    DkAllCommon::writeLog(QStringLiteral("session manager: asked to save before the session ends"));
    manager.release();
}

void DkDesktopShutdown::saveState(QSessionManager&) {
    // Started again with the session, the client reopens its own tabs; Qt's restart
    // command is the right one.
    DkAllCommon::writeLog(QStringLiteral("session manager: state saved"));
}
