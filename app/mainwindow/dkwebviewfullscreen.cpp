#include "dkwebviewfullscreen.h"

#include "dklog.h"
#include "dkmultiwindowsmanager.h"
#include "icefzebcloud.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>
#include <utility>

DkWebviewFullScreen::DkWebviewFullScreen(QWidget* host, DkCef::ICefZEBCloud* page, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_page(page) {}

void DkWebviewFullScreen::setActive(bool active) {
    if (active == m_active)
        return;
    if (active)
        enter();
    else
        leave();
}

void DkWebviewFullScreen::release() {
    if (!m_active)
        return;
    m_active = false;
    showHiddenWindows();
    DkMultiWindowsManager::instance()->notifyFullScreenWindow(nullptr);
}

void DkWebviewFullScreen::enter() {
    DkAllCommon::writeLog(QStringLiteral("full screen: a page entered it"));
    m_active = true;
    // The view is hidden with its main window and again as its tab becomes a window.
    const QScopedValueRollback<bool> changing(m_changing, true);
    m_hiddenWindows.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("DkMainBrowser") && window->isVisible()) {
            m_hiddenWindows.append(window);
            window->setVisible(false);
        }
    }
    m_host->setWindowFlags(Qt::Window);
    QTimer::singleShot(0, this, &DkWebviewFullScreen::showHost);
}

void DkWebviewFullScreen::leave() {
    m_active = false;
    m_shown = false;
    QWidget* host = m_host;
    {
        const QScopedValueRollback<bool> changing(m_changing, true);
        host->setWindowFlags(Qt::SubWindow); // hides it
    }
    showHiddenWindows();
    DkMultiWindowsManager::instance()->notifyFullScreenWindow(nullptr);
    QTimer::singleShot(0, host, [host] {
        // Back in its stack: shown again only as its current page, in the page's place. A
        // tab that another one replaced meanwhile stays behind it: one page is visible.
        QWidget* parent = host->parentWidget();
        auto* stack = qobject_cast<QStackedWidget*>(parent);
        if (stack && stack->currentWidget() != host)
            return;
        host->showNormal();
        if (parent)
            host->setGeometry(parent->contentsRect());
    });
}

void DkWebviewFullScreen::showHiddenWindows() {
    DkAllCommon::writeLog(
        QStringLiteral("full screen: left, %1 main window(s) shown again").arg(m_hiddenWindows.size()));
    // A window that is going (sign-out, shut-down) has left the tab manager first: it is
    // not shown again on its way out.
    const bool windowStays = DkMultiWindowsManager::instance()->multiWindows() != nullptr;
    for (const QPointer<QWidget>& window : std::exchange(m_hiddenWindows, {})) {
        if (window && windowStays)
            window->setVisible(true);
    }
}

void DkWebviewFullScreen::showHost() {
    if (!m_active)
        return; // left again before it was shown
    {
        const QScopedValueRollback<bool> changing(m_changing, true);
        m_host->showFullScreen();
    }
    m_shown = true;
    DkMultiWindowsManager::instance()->notifyFullScreenWindow(m_host);
    if (m_page)
        m_page->setFocus();
}

void DkWebviewFullScreen::viewHidden(bool spontaneous) {
    // Full screen and hidden by the application, not by the window system (minimised): its
    // tab was replaced by another one (Ctrl+Tab, a link) or is closing. The page leaves
    // full screen and the main window comes back, once the switch or the close is done.
    if (!m_active || m_changing || spontaneous)
        return;
    QTimer::singleShot(0, this, [this] {
        if (!m_active || !m_shown || m_host->isVisible())
            return;
        if (m_page)
            m_page->exitFullScreen();
        leave();
    });
}
