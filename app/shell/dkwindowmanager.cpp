#include "dkwindowmanager.h"

#include "dkactivewindowsegment.h"
#include "dklog.h"
#include "dkloginmainwindow.h"
#include "dkmainbrowser.h"
#include "dkmultiwindowsmanager.h"
#include "dksessionrestore.h"
#include "dksystemmonitor.h"
#include "dkwindowactivator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdio>

namespace {

// How long a second start waits for the window manager to report the window active.
constexpr int kActivationTimeoutMs = 3000;

void logLine(const QString& text) {
    qDebug().noquote() << text;
    DkAllCommon::writeLog(text);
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
    const QRect screen = screenOf(m_loginWindow);
    if (m_mainWindow && m_mainWindow->isVisible())
        return;
    if (m_mainWindow) {
        // Hidden but not deleted (it cannot normally happen): replace it rather than leak it.
        DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
        m_mainWindow->deleteLater();
    }
    m_mainWindow = new DkMainBrowser(nullptr);
    DkMultiWindowsManager::instance()->setMultiWindows(m_mainWindow);
    DkMultiWindowsManager::instance()->openHomeTab();
    m_mainWindow->showMainWindow(screen);
    publish(m_mainWindow);
    if (m_loginWindow) {
        m_loginWindow->hide();
        m_loginWindow->deleteLater();
        m_loginWindow = nullptr;
    }
}

void DkWindowManager::switchToLoginWindow() {
    const QRect screen = screenOf(m_mainWindow);
    if (m_loginWindow && m_loginWindow->isVisible())
        return;
    if (m_loginWindow)
        m_loginWindow->deleteLater();
    m_loginWindow = new DkLoginMainWindow(nullptr);
    DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
    m_loginWindow->showLoginWindow(screen);
    publish(m_loginWindow);
    if (m_mainWindow) {
        m_mainWindow->hide();
        m_mainWindow->deleteLater();
        m_mainWindow = nullptr;
    }
}

void DkWindowManager::publish(QWidget* window) {
    if (window && m_segment)
        m_segment->publish(qint32(window->winId()));
}

bool DkWindowManager::activateRunningInstance() {
    qint32 handle = 0;
    if (!m_segment || !m_segment->read(handle)) {
        logLine(QStringLiteral("activateRunningInstance: the running client shows no window yet"));
        return false;
    }
    qDebug() << "winId" << handle;
    const DkWindowActivator::Result result =
        DkWindowActivator::activate(quint32(handle), kActivationTimeoutMs);
    logLine(QStringLiteral("activateRunningInstance: ") + result.detail);
    return result.activated;
}
