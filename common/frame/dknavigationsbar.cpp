#include "dknavigationsbar.h"

#include "dksystemmoveresize.h"

#include <QDebug>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

DkNavigationsBar::DkNavigationsBar(QWidget* window)
    : QWidget(window)
    , m_window(window) {
    if (m_window)
        m_window->installEventFilter(this);
}

DkNavigationsBar::~DkNavigationsBar() {
    if (m_window)
        m_window->removeEventFilter(this);
}

// Qt keeps the maximised flag while a maximised window is minimised; such a window counts
// as minimised only.
bool DkNavigationsBar::isWindowMaximized() const {
    return m_window && m_window->isMaximized() && !m_window->isMinimized();
}

bool DkNavigationsBar::isWindowMinimized() const {
    return m_window && m_window->isMinimized();
}

void DkNavigationsBar::maximizeWindow() {
    if (m_window && !isWindowMaximized())
        m_window->showMaximized();
}

void DkNavigationsBar::minimizeWindow() {
    if (m_window && !isWindowMinimized())
        m_window->showMinimized();
}

void DkNavigationsBar::restoreWindow() {
    if (m_window)
        m_window->showNormal();
}

bool DkNavigationsBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        notifyWindowState();
    return QWidget::eventFilter(watched, event);
}

// A state change can arrive twice (once when asked for, once when the window system
// confirms it): each hook runs once per actual change.
void DkNavigationsBar::notifyWindowState() {
    const WindowShow shown = isWindowMaximized()   ? WindowShow::Maximized
                             : isWindowMinimized() ? WindowShow::Minimized
                                                   : WindowShow::Normal;
    if (shown == m_lastShown)
        return;
    m_lastShown = shown;
    switch (shown) {
    case WindowShow::Maximized:
        onWindowMaximized();
        break;
    case WindowShow::Minimized:
        onWindowMinimized();
        break;
    case WindowShow::Normal:
        onWindowRestored();
        break;
    }
}

void DkNavigationsBar::mousePressEvent(QMouseEvent* event) {
    m_moveArmed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

// One move per press: once the window manager has the pointer, the release goes to it, and
// late motion events may still say the button is down.
void DkNavigationsBar::mouseMoveEvent(QMouseEvent* event) {
    QWidget* topLevel = window();
    if (m_moveArmed && (event->buttons() & Qt::LeftButton) && topLevel->isWindow() &&
        topLevel->windowHandle()) {
        m_moveArmed = false;
        // The window manager runs the move from here on and takes over the pointer.
        if (!DkSystemMoveResize::startMove(topLevel->windowHandle(), this, *event))
            qDebug() << "navigations bar: the window system did not start a move";
    }
    QWidget::mouseMoveEvent(event);
}

void DkNavigationsBar::mouseReleaseEvent(QMouseEvent* event) {
    m_moveArmed = false;
    QWidget::mouseReleaseEvent(event);
}

void DkNavigationsBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_maximizable) {
        if (isWindowMaximized())
            restoreWindow();
        else
            maximizeWindow();
    }
    event->accept();
}
