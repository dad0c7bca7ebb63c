#include "dkheadtip.h"

#include "dkdisplayscale.h"
#include "dkimages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimerEvent>

using DkAllCommon::dpiScaled;

DkHeadTip::DkHeadTip(QWidget* parent)
    : QWidget(parent)
    , m_textLabel(new QLabel(this))
    , m_iconLabel(new QLabel(this))
    , m_layout(new QHBoxLayout(this)) {
    // A QWidget subclass paints its style sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(int(dpiScaled(40)));
    m_iconLabel->setFixedSize(DkAllCommon::dpiScaled(16, 16));
    m_layout->setContentsMargins(int(dpiScaled(12)), int(dpiScaled(12)), int(dpiScaled(12)),
                                 int(dpiScaled(12)));
    m_layout->setSpacing(int(dpiScaled(12)));
    m_layout->addWidget(m_iconLabel);
    m_layout->addWidget(m_textLabel);
    m_textLabel->setStyleSheet(textStyle());
    setStyleSheet(
        QStringLiteral("DkHeadTip{ background: #FFFFFF; border: %1px solid #D0D2D9;}").arg(dpiScaled(1)));
}

QString DkHeadTip::text() const {
    return m_textLabel->text();
}

QString DkHeadTip::textStyle() const {
    return QStringLiteral("font-family:微软雅黑; font-size: %1px; color: #3C414B; text-align: center;")
        .arg(dpiScaled(14));
}

void DkHeadTip::showTip(const QString& text) {
    // Also a timer left over from a tip hidden by someone else: it would cut this one short.
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    m_textLabel->setText(text);
    m_textLabel->adjustSize();
    m_iconLabel->setPixmap(DkAllCommon::imagePixmap(QStringLiteral("head_warn_tip")));
    m_textLabel->setStyleSheet(textStyle());

    setMinimumWidth(int(m_textLabel->width() + m_iconLabel->width() + dpiScaled(36)));
    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    setGeometry((parentWidth - width()) / 2, int(dpiScaled(60)), width(), height());
    raise();
    show();
    m_timerId = startTimer(DisplayMs);
}

void DkHeadTip::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    if (m_textLabel->isVisible()) {
        killTimer(m_timerId);
        m_timerId = 0;
        hide();
    }
}
