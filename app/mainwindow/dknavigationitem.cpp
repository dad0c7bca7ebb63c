#include "dknavigationitem.h"

#include "dkdisplayscale.h"
#include "dkhline.h"
#include "dkimages.h"
#include "dkmultiwindowsmanager.h"
#include "dknavigationrightmenu.h"
#include "idktabwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>
#include <algorithm>

using DkAllCommon::dpiScaled;

namespace {

int scaled(int value) {
    return int(dpiScaled(qreal(value)));
}

QString titleStyle(const char* colour) {
    return QStringLiteral(" color: %1; font-family:'Microsoft YaHei'; font-size: %2px;")
        .arg(QLatin1String(colour))
        .arg(dpiScaled(14));
}

QString lineStyle(bool shown) {
    return QStringLiteral("background: rgba(226, 226, 226, %1);").arg(shown ? 255 : 0);
}

// The margins around the icon and the close button. The full ones, with the title's least
// room of three glyphs, need more than the strip's narrowest tab: narrower items take the
// tight ones.
struct Chrome {
    int iconLeft;
    int iconRight;
    int closeMargin;
};
constexpr Chrome kFullChrome{24, 10, 10};
constexpr Chrome kTightChrome{6, 4, 2};
constexpr int kIconSide = 16;
constexpr int kLeastTitleRoom = 3 * 14;
// Right of a title that has no close button after it.
constexpr int kTitleEndMargin = 6;

int iconWidth(const Chrome& c) {
    return c.iconLeft + kIconSide + c.iconRight;
}

int closeWidth(const Chrome& c) {
    return 2 * c.closeMargin + kIconSide;
}

} // namespace

DkNavigationItem::DkNavigationItem(IDkTabWindow* tab, bool closable, QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_closable(closable) {
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, scaled(9), 0, 0);

    m_titleLabel = new QLabel(this);
    m_iconLabel = new QLabel(this);
    m_closeButton = new QPushButton(this);
    m_closeButton->setAccessibleName(tr("关闭标签页"));
    m_dragSpacer = new QWidget(this);
    m_leftLine = new DkHLine(0xE2E2E2);
    m_rightLine = new DkHLine(0xE2E2E2);
    m_leftLine->setFixedSize(DkAllCommon::dpiScaled(1, 13));
    m_rightLine->setFixedSize(DkAllCommon::dpiScaled(1, 13));
    m_titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_titleLabel->setMinimumWidth(1);
    m_titleLabel->setScaledContents(false);
    m_dragSpacer->setFixedSize(0, 0);

    for (QWidget* child : {static_cast<QWidget*>(m_leftLine), static_cast<QWidget*>(m_iconLabel),
                           static_cast<QWidget*>(m_titleLabel), static_cast<QWidget*>(m_closeButton),
                           m_dragSpacer, static_cast<QWidget*>(m_rightLine)})
        m_layout->addWidget(child, 0, Qt::AlignVCenter);

    if (m_closable) {
        m_closeButton->setIconSize(DkAllCommon::dpiScaled(16, 16));
        m_closeButton->setIcon(DkAllCommon::imageIcon(QStringLiteral("tab_close")));
    } else {
        m_closeButton->hide();
    }

    m_loading = new QMovie(DkAllCommon::getOuterImagePath(QStringLiteral("dk_tiny_loading_new.gif")),
                           QByteArray(), this);
    m_selectedColour = tab && tab->mode() == 0 ? QStringLiteral("#FFFFFF") : QStringLiteral("#FAFAFA");

    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(titleStyle("#969696"));

    setNormalStyle(false, false);
    // A style sheet changed before the first polish is not applied when the item is polished
    // later: it would keep the look it had when made, though it is selected right after.
    ensurePolished();
    m_titleLabel->installEventFilter(this);
    connect(m_closeButton, &QPushButton::clicked, this, &DkNavigationItem::onClicked);
}

QWidget* DkNavigationItem::leftLine() const {
    return m_leftLine;
}

QWidget* DkNavigationItem::rightLine() const {
    return m_rightLine;
}

bool DkNavigationItem::isLoadingShown() const {
    return m_iconLabel->movie() == m_loading;
}

QString DkNavigationItem::text() const {
    return m_text;
}

void DkNavigationItem::setText(const QString& text) {
    m_text = text;
    showTitle();
}

// A title wider than its room ends with an ellipsis instead of being cut mid-glyph.
void DkNavigationItem::showTitle() {
    const int room = m_titleLabel->contentsRect().width();
    m_titleLabel->setText(room > 0 ? m_titleLabel->fontMetrics().elidedText(m_text, Qt::ElideRight, room)
                                   : m_text);
    m_titleLabel->setToolTip(m_titleLabel->text() == m_text ? QString() : m_text);
}

bool DkNavigationItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_titleLabel && event->type() == QEvent::Resize)
        showTitle();
    return QWidget::eventFilter(watched, event);
}

bool DkNavigationItem::isTight() const {
    const int full = 2 + iconWidth(kFullChrome) + (m_closable ? closeWidth(kFullChrome) : 0);
    return width() < scaled(full + kLeastTitleRoom);
}

// The icon, the title and the close button share the item's width. A tight item keeps its
// close button only while selected: the others give that room to their titles.
void DkNavigationItem::fitContent() {
    if (!m_contentVisible)
        return;
    const bool tight = isTight();
    const Chrome& chrome = tight ? kTightChrome : kFullChrome;
    const bool closeShown = m_closable && (!tight || m_selected);
    if (m_fitted && tight == m_tight && closeShown == m_closeButton->isVisibleTo(this))
        return;
    m_fitted = true;
    m_tight = tight;
    m_iconLabel->setStyleSheet(QStringLiteral("margin-left: %1px; margin-right: %2px;")
                                   .arg(dpiScaled(chrome.iconLeft))
                                   .arg(dpiScaled(chrome.iconRight)));
    m_iconLabel->setFixedSize(DkAllCommon::dpiScaled(iconWidth(chrome), kIconSide));
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton{ border: 0; margin-left: %1px; margin-right: %2px; }"
                       "\t\tQPushButton:hover{ background: #FAFCFF; border: 0; }"
                       "\t\tQPushButton:pressed{ background: #F7F9FC; border: 0; }")
            .arg(dpiScaled(chrome.closeMargin))
            .arg(dpiScaled(chrome.closeMargin)));
    m_closeButton->setFixedSize(DkAllCommon::dpiScaled(closeWidth(chrome), kIconSide));
    m_closeButton->setVisible(closeShown);
    m_titleLabel->setContentsMargins(0, 0, closeShown ? 0 : scaled(kTitleEndMargin), 0);
    // Now, not at the next turn of the event loop: this runs in a resize, after the layout
    // has placed the children with the old sizes.
    m_layout->activate();
}

// The strip shares its width by the items' hints: one that does not change as an item
// tightens keeps the tabs from swinging between the two.
QSize DkNavigationItem::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (m_fitted && m_contentVisible) {
        const int full = iconWidth(kFullChrome) + (m_closable ? closeWidth(kFullChrome) : 0);
        const int now = m_iconLabel->width() +
                        (m_closeButton->isVisibleTo(this) ? m_closeButton->width() : 0) +
                        m_titleLabel->contentsMargins().right();
        hint.rwidth() += std::max(0, scaled(full) - now);
    }
    return hint;
}

void DkNavigationItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitContent();
}

void DkNavigationItem::showIcon(const QString& path) {
    m_iconPath = path;
    const QPixmap image(path);
    const QSize size = DkAllCommon::dpiScaled(16, 16);
    m_iconLabel->setMovie(nullptr);
    m_iconLabel->setPixmap(
        image.isNull() ? QPixmap() : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_loading->stop();
}

void DkNavigationItem::startLoading() {
    m_iconPath.clear();
    m_iconLabel->clear();
    m_iconLabel->setMovie(m_loading);
    m_loading->start();
}

void DkNavigationItem::setSelectedStyle() {
    m_selected = true;
    setStyleSheet(
        QStringLiteral("DkNavigationItem{ background: %1; margin-top: %2px; border-left: %3px solid #DCDCDC; "
                       "border-right: %4px solid #DCDCDC; border-top: %5px solid #DCDCDC;}")
            .arg(m_selectedColour)
            .arg(dpiScaled(6))
            .arg(dpiScaled(1))
            .arg(dpiScaled(1))
            .arg(dpiScaled(1)));
    m_titleLabel->setStyleSheet(titleStyle("#484848"));
    m_leftLine->setStyleSheet(QStringLiteral("background: rgba(226,226,226, 0); "));
    m_rightLine->setStyleSheet(QStringLiteral("background: rgba(226,226,226, 0); "));
    fitContent();
}

void DkNavigationItem::setNormalStyle(bool leftShown, bool rightShown) {
    m_selected = false;
    setStyleSheet(
        QStringLiteral(
            "DkNavigationItem{ background : #F5F5F5; margin: 0; border-bottom: %1px solid #DCDCDC; }")
            .arg(dpiScaled(1)));
    m_titleLabel->setStyleSheet(titleStyle("#969696"));
    m_leftLine->setStyleSheet(lineStyle(leftShown));
    m_rightLine->setStyleSheet(lineStyle(rightShown));
    fitContent();
}

void DkNavigationItem::setContentVisible(bool visible) {
    m_contentVisible = visible;
    if (visible) {
        m_fitted = false;
        setText(m_tab ? m_tab->title() : QString());
        m_dragSpacer->setFixedSize(0, 0);
        m_dragSpacer->hide();
        setSelectedStyle();
    } else {
        m_iconLabel->setFixedSize(0, 0);
        m_closeButton->setFixedSize(0, 0);
        m_fitted = false;
        setText(QString());
        m_dragSpacer->setFixedSize(width(), 1);
        m_dragSpacer->setStyleSheet(QStringLiteral("background : #F5F5F5;"));
        m_dragSpacer->show();
        setNormalStyle(true, true);
    }
}

void DkNavigationItem::onClicked() {
    DkMultiWindowsManager::instance()->closeTab(m_tab);
}

void DkNavigationItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        DkMultiWindowsManager::instance()->activateTab(m_tab);
        emit clicked();
        // Left to the strip, which may start a drag.
        event->ignore();
        return;
    }
    // The release of this press must come back here, where the tab menu opens.
    event->setAccepted(event->button() == Qt::RightButton);
}

void DkNavigationItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint global = event->globalPosition().toPoint();
    const QPoint at(int(global.x() + dpiScaled(2)), int(global.y() + dpiScaled(2)));
    // The tab may close while the menu runs (a page can close itself); the item, the menu's
    // parent, goes with it.
    QPointer<DkNavigationRightMenu> menu = new DkNavigationRightMenu(this, m_tab);
    menu->exec(at);
    delete menu.data();
}

void DkNavigationItem::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
