#include "dkerrorpage.h"

#include "dkdisplayscale.h"
#include "dkimages.h"
#include "dkloaderrormessage.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using DkAllCommon::dpiScaled;

DkErrorPage::Look DkErrorPage::tabLook() {
    return {QSize(175, 158), 26, 38, Qt::AlignCenter};
}

DkErrorPage::Look DkErrorPage::loginLook() {
    return {QSize(139, 125), 20, 29, Qt::AlignHCenter};
}

DkErrorPage::DkErrorPage(QWidget* parent, const Look& look)
    : QWidget(parent)
    , m_look(look) {
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const QSize picture = dpiScaled(look.picture.width(), look.picture.height());
    m_image = new QLabel(this);
    m_image->setFixedSize(picture);
    m_image->setPixmap(DkAllCommon::imagePixmap(QStringLiteral("load_error"))
                           .scaled(picture, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(m_image, 0, look.alignment);
    layout->addSpacing(static_cast<int>(dpiScaled(look.gapAboveText)));

    m_message = new DkLoadErrorMessage(this, 260, 44);
    layout->addWidget(m_message, 0, look.alignment);
    layout->addSpacing(static_cast<int>(dpiScaled(look.gapBelowText)));

    m_retry = new QPushButton(tr("重新加载"), this);
    // Scaled as everything else of the window: unscaled, it is a small strip at a scale of 2.
    m_retry->setFixedSize(dpiScaled(260, 45));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("font-family:微软雅黑;background-color:#ffffff;border:1px solid "
                                          "#e7e9eb;border-radius:4px;font-size:%1px; color:#626b84")
                               .arg(dpiScaled(14.0), 0, 'g'));
    layout->addWidget(m_retry, 0, look.alignment);
}

void DkErrorPage::setMessage(const QString& text) {
    m_message->setTexts(text);
    fitToHeight();
}

void DkErrorPage::setLoadError(int errorCode, const QString& engineText) {
    m_message->setLoadError(errorCode, engineText);
    fitToHeight();
}

QString DkErrorPage::message() const {
    return m_message->sentence();
}

QString DkErrorPage::detail() const {
    return m_message->detail();
}

void DkErrorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToHeight();
}

void DkErrorPage::paintEvent(QPaintEvent*) {
    // The page lies over the failed browser, which must not show through.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

// The words wrap to the page's width and the button is no wider than the page; the picture
// shows only where the whole column fits.
void DkErrorPage::fitToHeight() {
    m_message->layOut(width());
    m_retry->setFixedWidth(qMin(static_cast<int>(dpiScaled(260)), qMax(1, width())));
    const int column = m_image->height() + static_cast<int>(dpiScaled(m_look.gapAboveText)) +
                       m_message->height() + static_cast<int>(dpiScaled(m_look.gapBelowText)) +
                       m_retry->height();
    m_image->setHidden(column > height());
}
