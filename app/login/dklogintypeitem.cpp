#include "dklogintypeitem.h"

#include "dkdisplayscale.h"
#include "dkhline.h"
#include "dkimages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using DkAllCommon::dpiScaled;

DkLoginTypeItem::DkLoginTypeItem(QWidget* parent, const QString& normalIcon, const QString& selectedIcon,
                                 const QString& text)
    : QWidget(parent)
    , m_normalIcon(normalIcon)
    , m_selectedIcon(selectedIcon) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, true);

    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignCenter);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(dpiScaled(24, 24));
    row->addWidget(m_iconLabel);
    row->addSpacing(static_cast<int>(dpiScaled(10)));
    m_textLabel = new QLabel(text, this);
    m_textLabel->setMinimumHeight(static_cast<int>(dpiScaled(20)));
    row->addWidget(m_textLabel);

    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignHCenter);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row, 1);
    m_underline = new DkHLine(0xA3A9B7);
    m_underline->setFixedHeight(2);
    column->addWidget(m_underline, 0, Qt::AlignBottom | Qt::AlignHCenter);

    setSelected(false);
}

void DkLoginTypeItem::setSelected(bool selected) {
    m_selected = selected;
    const int fontSize = static_cast<int>(dpiScaled(14));
    const int iconSize = static_cast<int>(dpiScaled(24));
    const QString style = selected ? QStringLiteral("font-family: 微软雅黑;color:#3c414b;font-size:%1px")
                                   : QStringLiteral("font-family: 微软雅黑;color:#a8afbc;font-size:%1px");
    m_textLabel->setStyleSheet(style.arg(fontSize));
    m_iconLabel->setPixmap(DkAllCommon::outerImagePixmap(selected ? m_selectedIcon : m_normalIcon)
                               .scaled(iconSize, iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // As wide as icon and text: a line without a width of its own would collapse.
    m_underline->setFixedWidth(iconSize + static_cast<int>(dpiScaled(10)) + m_textLabel->sizeHint().width());
    m_underline->setVisible(selected);
}

QString DkLoginTypeItem::text() const {
    return m_textLabel->text();
}

QString DkLoginTypeItem::textStyleSheet() const {
    return m_textLabel->styleSheet();
}

QWidget* DkLoginTypeItem::underline() const {
    return m_underline;
}

bool DkLoginTypeItem::isUnderlineShown() const {
    return !m_underline->isHidden();
}

bool DkLoginTypeItem::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter)
        setCursor(Qt::PointingHandCursor);
    return QWidget::event(event);
}

void DkLoginTypeItem::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()))
        emit trigger();
}
