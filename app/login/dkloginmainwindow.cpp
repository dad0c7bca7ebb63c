#include "dkloginmainwindow.h"

#include "dkdisplayscale.h"
#include "dkimages.h"
#include "dklog.h"
#include "dklogincontenttab.h"
#include "dklogincontentview.h"
#include "dkloginnavigation.h"
#include "dkloginrules.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

using DkAllCommon::dpiScaled;

DkLoginMainWindow::DkLoginMainWindow(QWidget* parent)
    : DkShadowWidget(parent) {
    // No caption and no native title bar; the shadow border draws the thin frame.
    setWindowFlags(Qt::FramelessWindowHint);

    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    setResizable(false);

    m_mainLayout = new QHBoxLayout;
    m_leftLayout = new QVBoxLayout;
    m_rightLayout = new QVBoxLayout;
    m_leftPanel = new QWidget(this);
    m_rightPanel = new QWidget(this);
    m_contentView = new DkLoginContentView(m_rightPanel);
    setLayout(m_mainLayout);
    m_navigation = new DkLoginNavigation(this);

    auto* logo = new QLabel(m_leftPanel);
    logo->setFixedSize(dpiScaled(391, 445));
    logo->setPixmap(DkAllCommon::outerImagePixmap(QStringLiteral("login_logo_background"))
                        .scaled(dpiScaled(391, 445), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_leftLayout->addWidget(logo, 0, Qt::AlignHCenter);
    m_leftLayout->addStretch(1);
    m_leftPanel->setLayout(m_leftLayout);
    m_leftPanel->setMinimumSize(dpiScaled(391, 445));
    m_leftPanel->setStyleSheet(QStringLiteral("background : #1F69EB"));

    m_rightPanel->setLayout(m_rightLayout);
    m_rightPanel->setContentsMargins(0, static_cast<int>(dpiScaled(44)), 0, 0);
    m_rightLayout->addWidget(m_contentView, 0, Qt::AlignCenter);

    m_mainLayout->addWidget(m_leftPanel, 20);
    m_mainLayout->addWidget(m_rightPanel, 33);
    for (QBoxLayout* layout : {static_cast<QBoxLayout*>(m_mainLayout), static_cast<QBoxLayout*>(m_leftLayout),
                               static_cast<QBoxLayout*>(m_rightLayout)}) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
}

void DkLoginMainWindow::showLoginWindow(const QRect& screen) {
    if (m_firstShow) {
        m_firstShow = false;
        const QRect place = DkLoginRules::loginWindowGeometry(screen, static_cast<int>(dpiScaled(1019)),
                                                              static_cast<int>(dpiScaled(791)));
        fitToScreen(place);
        setGeometry(place);
        DkAllCommon::writeLog(QStringLiteral("showLoginWindow dpiScaled: ") +
                              QString::number(dpiScaled(1.0), 'g', 6));
        DkAllCommon::writeLog(
            QStringLiteral("currentScreen width: %1, height: %2").arg(screen.width()).arg(screen.height()));
        DkAllCommon::writeLog(
            QStringLiteral("showLoginWindow width: %1, height: %2").arg(place.width()).arg(place.height()));
        DkAllCommon::writeLog(QStringLiteral("showLoginWindow x: %1, y: %2").arg(place.x()).arg(place.y()));
    }
    showWithFade();
}

// On a screen smaller than the window's layout at this scale, the window still comes at place,
// wholly on the screen: the logo's panel gives way first, as far as it must; where the login
// pages still have less room than their full size, they are zoomed out just enough to fit.
// The right panel keeps room on both sides of the centred pages for the part of a page's view
// that is wider than the stack.
void DkLoginMainWindow::fitToScreen(const QRect& place) {
    m_mainLayout->activate();
    const QSize full = minimumSize();
    const QSize room = fitMinimumSizeTo(place);
    if (room == full)
        return;
    const QSize pages = DkLoginContentView::fullPageSize();
    const int besideHeight = full.height() - pages.height();
    const int besideWidth = full.width() - m_leftPanel->minimumWidth() - pages.width();
    const int overhang = m_contentView->widestPageWidth() - pages.width();
    const qreal factor = qMin(qreal(room.height() - besideHeight) / pages.height(),
                              qreal(room.width() - besideWidth) / (pages.width() + 2 * overhang));
    // The engine zooms no further out than a quarter.
    const int percent = qBound(25, int(std::floor(factor * 100)), 100);
    if (percent < 100) {
        m_contentView->zoomPages(percent);
        DkAllCommon::writeLog(QStringLiteral("showLoginWindow pages zoomed to %1%").arg(percent));
    }
    const int zoomedWidth = m_contentView->pages()->minimumWidth();
    const int rightWidth = besideWidth + zoomedWidth + 2 * (m_contentView->widestPageWidth() - zoomedWidth);
    m_rightPanel->setMinimumWidth(qMin(rightWidth, room.width()));
    m_leftPanel->setMinimumSize(qBound(0, room.width() - rightWidth, m_leftPanel->minimumWidth()),
                                qMin(m_leftPanel->minimumHeight(), room.height()));
}

void DkLoginMainWindow::notifyMoveOrResizeStarted() {
    if (auto* page = qobject_cast<DkLoginContentTab*>(m_contentView->pages()->currentWidget()))
        page->notifyMoveOrResizeStarted();
}

void DkLoginMainWindow::resizeEvent(QResizeEvent* event) {
    DkShadowWidget::resizeEvent(event);
    m_navigation->setGeometry(QRect(QPoint(2, 2), QPoint(width() - 1, static_cast<int>(dpiScaled(44)) + 1)));
    m_navigation->raise();
}

// Closing the login window (its close button, the window manager) ends the client; the
// window manager's own hide-and-delete on a sign-in sends no close event.
void DkLoginMainWindow::closeEvent(QCloseEvent* event) {
    DkShadowWidget::closeEvent(event);
    event->accept();
    QCoreApplication::quit();
}
