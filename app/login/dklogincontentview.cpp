#include "dklogincontentview.h"

#include "dkdisplayscale.h"
#include "dkhline.h"
#include "dklogincontenttab.h"
#include "dklogintype.h"
#include "dklogintypeaccess.h"
#include "dklogintypeitem.h"
#include "dkloginwebview.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

using DkAllCommon::dpiScaled;

DkLoginContentView::DkLoginContentView(QWidget* parent)
    : QWidget(parent) {
    setStyleSheet(QStringLiteral("background : white"));
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(1, 1, 1, 1);
    m_mainLayout->setSpacing(0);

    m_weChatItem = new DkLoginTypeItem(this, QStringLiteral("login_type_wechat"),
                                       QStringLiteral("login_type_wechat_selected"), QStringLiteral("微信"));
    m_dingItem = new DkLoginTypeItem(this, QStringLiteral("login_type_ding"),
                                     QStringLiteral("login_type_ding_selected"), QStringLiteral("钉钉"));
    m_qqItem = new DkLoginTypeItem(this, QStringLiteral("login_type_qq"),
                                   QStringLiteral("login_type_qq_selected"), QStringLiteral("QQ"));
    m_phoneItem =
        new DkLoginTypeItem(this, QStringLiteral("login_type_phone"),
                            QStringLiteral("login_type_phone_selected"), QStringLiteral("手机或邮箱"));
    const QList<DkLoginTypeItem*> ordered = items();
    for (DkLoginTypeItem* item : ordered)
        item->setFixedHeight(static_cast<int>(dpiScaled(54)));

    m_typeBar = new QHBoxLayout;
    m_typeBar->setContentsMargins(static_cast<int>(dpiScaled(5)), 0, static_cast<int>(dpiScaled(5)), 0);
    m_typeBar->setSpacing(0);
    for (DkLoginTypeItem* item : ordered)
        m_typeBar->addWidget(item);

    m_pages = new QStackedWidget(this);
    m_pages->setFixedSize(fullPageSize());
    auto* weChat = new DkLoginContentTab(m_pages, LoginWeChat);
    auto* ding = new DkLoginContentTab(m_pages, LoginDing);
    auto* qq = new DkLoginContentTab(m_pages, LoginQQ);
    auto* phone = new DkLoginContentTab(m_pages, LoginZeb);
    m_pages->addWidget(weChat);
    m_pages->addWidget(ding);
    m_pages->addWidget(qq);
    m_pages->addWidget(phone);
    m_pages->setCurrentIndex(0);

    m_separator = new DkHLine(0xE8E8EA);
    m_separator->setFixedSize(fullPageSize().width(), 1);

    m_mainLayout->addLayout(m_typeBar);
    m_mainLayout->addWidget(m_separator);
    m_mainLayout->addWidget(m_pages);

    m_pageOfItem.insert(m_weChatItem, weChat);
    m_pageOfItem.insert(m_dingItem, ding);
    m_pageOfItem.insert(m_qqItem, qq);
    m_pageOfItem.insert(m_phoneItem, phone);
    for (DkLoginTypeItem* item : ordered)
        connect(item, &DkLoginTypeItem::trigger, this, &DkLoginContentView::onClicked);
    new DkLoginTypeAccess(this, ordered);

    // WeChat is the default login type; its page loads as soon as the window is built.
    m_weChatItem->setSelected(true);
    weChat->activate();
}

QSize DkLoginContentView::fullPageSize() {
    return dpiScaled(574, 400);
}

// Rounded up: a page zoomed to percent then has at least its full size in the page's own pixels.
void DkLoginContentView::zoomPages(int percent) {
    const QSize full = fullPageSize();
    const QSize zoomed(qCeil(full.width() * percent / 100.0), qCeil(full.height() * percent / 100.0));
    m_pages->setFixedSize(zoomed);
    m_separator->setFixedWidth(zoomed.width());
    for (DkLoginContentTab* page : std::as_const(m_pageOfItem))
        page->zoomTo(percent);
}

int DkLoginContentView::widestPageWidth() const {
    int widest = m_pages->minimumWidth();
    for (const DkLoginContentTab* page : std::as_const(m_pageOfItem))
        widest = qMax(widest, page->webView()->minimumWidth());
    return widest;
}

QList<DkLoginTypeItem*> DkLoginContentView::items() const {
    return {m_weChatItem, m_dingItem, m_qqItem, m_phoneItem};
}

DkLoginContentTab* DkLoginContentView::currentPage() const {
    return qobject_cast<DkLoginContentTab*>(m_pages->currentWidget());
}

void DkLoginContentView::onClicked() {
    if (auto* clicked = qobject_cast<DkLoginTypeItem*>(sender()))
        select(clicked);
}

void DkLoginContentView::select(DkLoginTypeItem* clicked) {
    DkLoginContentTab* page = m_pageOfItem.value(clicked);
    if (!page)
        return;
    m_pages->setCurrentWidget(page);
    for (auto it = m_pageOfItem.cbegin(); it != m_pageOfItem.cend(); ++it) {
        if (it.key() == clicked) {
            it.value()->activate();
            it.key()->setSelected(true);
        } else {
            it.value()->deactivate();
            it.key()->setSelected(false);
        }
    }
}

void DkLoginContentView::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setPen(QColor(232, 232, 234));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QWidget::paintEvent(event);
}
