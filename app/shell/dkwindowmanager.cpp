#include "dkwindowmanager.h"

#include "dkactivationchannel.h"
#include "dkactivationtokens.h"
#include "dkactivewindowsegment.h"
#include "dkdocumentopener.h"
#include "dklog.h"
#include "dklogincontenttab.h"
#include "dklogincontentview.h"
#include "dkloginmainwindow.h"
#include "dkloginwebview.h"
#include "dkmainbrowser.h"
#include "dkmultiwindowsmanager.h"
#include "dkprivatefolder.h"
#include "dksessionrestore.h"
#include "dksystemmonitor.h"
#include "dkwebviewtab.h"
#include "dkwindowactivator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

// How long after a window is shown the heap gives back what its first paints freed.
constexpr int kHeapReleaseDelayMs = 2000;

// How long a second start waits for the window manager to report the window active.
constexpr int kActivationTimeoutMs = 3000;
// How long a second start waits for the running client to take its launcher's token
// (its GUI thread is also the engine's, which a page load can keep busy).
constexpr int kHandOverTimeoutMs = 5000;

bool isWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Every present of a widget window takes the GUI thread, which also runs the engine's steps
// of a page load: a window painted while its first page loads holds the page up (measured:
// the home page's first request left only after the new window's first paint, ~200 ms
// later). show runs once page's first load is done, or after kPageWaitMs; never once window
// is gone.
template <typename Page>
void showWhenFirstLoadDone(QWidget* window, Page* page, const std::function<void()>& show) {
    if (!page) {
        show();
        return;
    }
    QObject::connect(page, &Page::sendFirstLoadDone, window, show, Qt::QueuedConnection);
    QTimer::singleShot(DkWindowManager::kPageWaitMs, window, show);
}

// A window's first paints and presents allocate and free whole copies of it, a page load
// and a replaced window more still; the heap keeps what is freed (start-up raises
// M_TRIM_THRESHOLD so that steady repaints reuse their blocks rather than map and fault them
// each time). Once the new window has settled, the free pages go back to the system, once.
void releaseFreedHeapLater() {
    QTimer::singleShot(kHeapReleaseDelayMs, [] { malloc_trim(0); });
}

} // namespace

DkWindowManager& DkWindowManager::instance() {
    static DkWindowManager manager;
    return manager;
}

DkWindowManager::DkWindowManager()
    : m_segment(std::make_unique<DkActiveWindowSegment>()) {}

DkWindowManager::~DkWindowManager() {
    if (m_started)
        std::fputs("did you forgot to call uninit?\n", stdout);
    m_segment.reset();
}

void DkWindowManager::start() {
    if (m_started)
        return;
    logScreens();
    m_activationChannel = std::make_unique<DkActivationChannel>();
    m_activationChannel->listen(
        DkOs::privateRuntimeFolder(),
        [this](const DkActivationChannel::Request& request) { return receSecondStart(request); });
    // A page in full screen hides the main window: a second start then brings the page's
    // window forward, and the main window again once the page has left full screen.
    m_fullScreenPublisher = QObject::connect(DkMultiWindowsManager::instance(),
                                             &DkMultiWindowsManager::sendFullScreenWindowChanged,
                                             DkMultiWindowsManager::instance(), [this](QWidget* window) {
                                                 if (window)
                                                     publish(window);
                                                 else if (m_mainWindow && m_mainWindow->isVisible())
                                                     publish(m_mainWindow);
                                             });
    m_monitor = new DkSystemMonitor;
    m_monitor->start(QThread::LowPriority);
    m_started = true;
}

void DkWindowManager::logScreens() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const QRect r = screens.at(i)->geometry();
        DkAllCommon::writeLog(
            QStringLiteral("userManager screen%1 x:%2 y:%3").arg(i + 1).arg(r.left()).arg(r.top()));
        DkAllCommon::writeLog(QStringLiteral("userManager screen%1 width:%2 height:%3")
                                  .arg(i + 1)
                                  .arg(r.width())
                                  .arg(r.height()));
    }
}

void DkWindowManager::uninit() {
    m_activationChannel.reset();
    QObject::disconnect(m_fullScreenPublisher);
    // Nothing may reach a window that is about to go, and its tabs closing with it is
    // not the user closing them.
    DkSessionRestore::instance().suspend();
    DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
    delete m_mainWindow;
    m_mainWindow = nullptr;
    delete m_loginWindow;
    m_loginWindow = nullptr;
    // A window replaced by the last switch is still waiting for the event loop, which has
    // ended: delete it now, so that no browser outlives the runtime's shut-down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    if (m_segment)
        m_segment->release();

    if (m_monitor) {
        m_monitor->stop();
        m_monitor->wait();
        delete m_monitor.data(); // also drops the deletion it asked for when it finished
    }
    m_started = false;
}

QRect DkWindowManager::screenOf(const QWidget* window) {
    if (window) {
        if (const QScreen* screen = window->screen())
            return screen->geometry();
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

void DkWindowManager::switchToMainWindow() {
    // The later switch wins: a login window still waiting to be shown goes.
    dropWaitingLoginWindow();
    const QRect screen = screenOf(m_loginWindow);
    if (m_mainWindow && (m_mainWindow->isVisible() || m_mainWindowWaiting))
        return;
    if (m_mainWindow) {
        // Hidden but not deleted (it cannot normally happen): replace it rather than leak it.
        DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
        m_mainWindow->deleteLater();
    }
    m_mainWindow = new DkMainBrowser(nullptr);
    DkMultiWindowsManager::instance()->setMultiWindows(m_mainWindow);
    // Placed first, so the home page's browser is made at the size it is shown with.
    m_mainWindow->placeForFirstShow(screen);
    DkMultiWindowsManager::instance()->openHomeTab();
    m_mainWindowWaiting = true;
    const QPointer<DkMainBrowser> window = m_mainWindow;
    showWhenFirstLoadDone(window,
                          dynamic_cast<DkWebviewTab*>(DkMultiWindowsManager::instance()->findHomeTab()),
                          [this, window, screen] {
                              if (window && window == m_mainWindow && m_mainWindowWaiting)
                                  showMainWindow(screen);
                          });
}

void DkWindowManager::dropWaitingMainWindow() {
    if (!m_mainWindow || !m_mainWindowWaiting)
        return;
    DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
    m_mainWindow->deleteLater();
    m_mainWindow = nullptr;
    m_mainWindowWaiting = false;
}

void DkWindowManager::dropWaitingLoginWindow() {
    if (!m_loginWindow || !m_loginWindowWaiting)
        return;
    m_loginWindow->deleteLater();
    m_loginWindow = nullptr;
    m_loginWindowWaiting = false;
    // The main window it was to replace stays: its tabs are reachable again.
    if (m_mainWindow)
        DkMultiWindowsManager::instance()->setMultiWindows(m_mainWindow);
}

void DkWindowManager::showMainWindow(QRect screen) {
    m_mainWindowWaiting = false;
    m_mainWindow->showMainWindow(screen);
    paintShownWidgetsOnce();
    publish(m_mainWindow);
    if (m_loginWindow) {
        m_loginWindow->hide();
        m_loginWindow->deleteLater();
        m_loginWindow = nullptr;
        m_loginWindowWaiting = false;
    }
    releaseFreedHeapLater();
}

// Every widget shown asks for its repaint in a posted event. Sent now, those repaints are
// done with the window's first expose; left in the queue behind the exposes, they would
// paint and present every native window of it a second time.
void DkWindowManager::paintShownWidgetsOnce() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void DkWindowManager::switchToLoginWindow() {
    // The later switch wins: a main window still waiting to be shown goes.
    dropWaitingMainWindow();
    const QRect screen = screenOf(m_mainWindow);
    if (m_loginWindow && (m_loginWindow->isVisible() || m_loginWindowWaiting))
        return;
    if (m_loginWindow)
        m_loginWindow->deleteLater();
    m_loginWindow = new DkLoginMainWindow(nullptr);
    DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
    m_loginWindowWaiting = true;
    const QPointer<DkLoginMainWindow> window = m_loginWindow;
    DkLoginContentTab* page = m_loginWindow->contentView()->currentPage();
    showWhenFirstLoadDone(window, page ? page->webView() : nullptr, [this, window, screen] {
        if (window && window == m_loginWindow && m_loginWindowWaiting)
            showLoginWindow(screen);
    });
}

void DkWindowManager::showLoginWindow(QRect screen) {
    m_loginWindowWaiting = false;
    m_loginWindow->showLoginWindow(screen);
    paintShownWidgetsOnce();
    publish(m_loginWindow);
    if (m_mainWindow) {
        m_mainWindow->hide();
        m_mainWindow->deleteLater();
        m_mainWindow = nullptr;
        m_mainWindowWaiting = false;
    }
    releaseFreedHeapLater();
}

void DkWindowManager::publish(QWidget* window) {
    if (window && m_segment)
        m_segment->publish(qint32(window->winId()));
}

bool DkWindowManager::activateRunningInstance(const QString& openFile) {
    const DkActivationTokens& tokens = DkActivationTokens::launched();
    if (!DkActivationTokens::launchedProblem().isEmpty())
        DkAllCommon::writeLogAndDebug(QStringLiteral("activateRunningInstance: ") +
                                      DkActivationTokens::launchedProblem());
    const DkActivationChannel::Request request{tokens, openFile};
    if (!isWayland()) {
        // X11: this process brings the window forward itself; the running client only
        // learns of the launch (and opens the document), so a slow answer delays nothing
        // the user sees.
        const bool activated = activateOnX11();
        // No window of this process will end the launcher's busy feedback: say the launch is over.
        if (!tokens.startupId.isEmpty() && DkWindowActivator::endStartupNotification(tokens.startupId))
            DkAllCommon::writeLogAndDebug(
                QStringLiteral("activateRunningInstance: the launcher's startup notification is ended"));
        if (!request.isEmpty())
            handOver(request);
        return activated;
    }
    if (!request.isEmpty() && handOver(request) && !tokens.isEmpty())
        return true;
    DkAllCommon::writeLogAndDebug(
        QStringLiteral("activateRunningInstance: on Wayland a client cannot bring another client's "
                       "window forward, %1")
            .arg(tokens.isEmpty() ? QStringLiteral("and the launcher gave no activation token")
                                  : QStringLiteral("and the running client did not take the token")));
    return false;
}

bool DkWindowManager::handOver(const DkActivationChannel::Request& request) {
    const DkActivationChannel::Answer answer =
        DkActivationChannel::ask(DkOs::privateRuntimeFolder(), request, kHandOverTimeoutMs);
    if (!answer.answered) {
        DkAllCommon::writeLogAndDebug(
            QStringLiteral("activateRunningInstance: the running client did not answer (%1)")
                .arg(answer.error));
        return false;
    }
    DkAllCommon::writeLogAndDebug(QStringLiteral("activateRunningInstance: the running client took %1: ")
                                      .arg(request.tokens.isEmpty()
                                               ? QStringLiteral("the document link")
                                               : QStringLiteral("the launcher's token")) +
                                  QString::fromLatin1(answer.text));
    return answer.text.startsWith("ok");
}

bool DkWindowManager::activateOnX11() {
    qint32 handle = 0;
    if (!m_segment || !m_segment->read(handle)) {
        DkAllCommon::writeLogAndDebug(
            QStringLiteral("activateRunningInstance: the running client shows no window yet"));
        return false;
    }
    qDebug() << "winId" << handle;
    const DkWindowActivator::Result result =
        DkWindowActivator::activate(quint32(handle), kActivationTimeoutMs);
    DkAllCommon::writeLogAndDebug(QStringLiteral("activateRunningInstance: ") + result.detail);
    return result.activated;
}

QByteArray DkWindowManager::receSecondStart(const DkActivationChannel::Request& request) {
    // The document waits for the sign-in when no main window is there.
    if (!request.openFile.isEmpty())
        DkDocumentOpener::instance().open(request.openFile);
    if (request.tokens.isEmpty())
        return "ok open";
    return activateForSecondStart(request.tokens);
}

QByteArray DkWindowManager::activateForSecondStart(const DkActivationTokens& tokens) {
    QWidget* window = nullptr;
    QWidget* fullScreen = DkMultiWindowsManager::instance()->fullScreenWindow();
    if (m_mainWindow && m_mainWindow->isVisible())
        window = m_mainWindow;
    else if (m_loginWindow && m_loginWindow->isVisible())
        window = m_loginWindow;
    else if (fullScreen && fullScreen->isVisible())
        window = fullScreen;
    if (!window) {
        DkAllCommon::writeLogAndDebug(
            QStringLiteral("activation: a second start handed over a token, but no window is shown"));
        return "refused no-window";
    }
    if (!isWayland()) {
        // The second start raises the window itself, with the X server's current time.
        DkAllCommon::writeLogAndDebug(
            QStringLiteral("activation: a second start handed over its launcher's startup id; on X11 it "
                           "brings the window forward itself"));
        return "ok x11";
    }
    const QByteArray token = tokens.waylandToken();
    if (token.isEmpty()) {
        DkAllCommon::writeLogAndDebug(
            QStringLiteral("activation: a second start handed over no token the compositor takes"));
        return "refused no-token";
    }
    // Qt's xdg-shell activates with the token in the environment and then removes it;
    // without the compositor's xdg-activation it leaves it there.
    qputenv("XDG_ACTIVATION_TOKEN", token);
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    if (qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) {
        qunsetenv("XDG_ACTIVATION_TOKEN");
        DkAllCommon::writeLogAndDebug(
            QStringLiteral("activation: the compositor offers no xdg-activation, the window cannot be "
                           "brought forward"));
        return "refused no-xdg-activation";
    }
    DkAllCommon::writeLogAndDebug(
        QStringLiteral("activation: activating the window with the token a second start handed over"));
    return "ok wayland";
}
