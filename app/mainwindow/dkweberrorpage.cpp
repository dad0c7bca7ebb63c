#include "dkweberrorpage.h"

#include "dkdisplayscale.h"
#include "dkimages.h"
#include "dkloaderrormessage.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using DkAllCommon::dpiScaled;

DkWebErrorPage::DkWebErrorPage(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_image = new QLabel(this);
    m_image->setFixedSize(dpiScaled(175, 158));
    const QPixmap picture(DkAllCommon::getImageResPath(QStringLiteral("load_error")));
    m_image->setPixmap(picture.scaled(static_cast<int>(dpiScaled(175)), static_cast<int>(dpiScaled(158)),
                                      Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(m_image, 0, Qt::AlignCenter);
    layout->addSpacing(static_cast<int>(dpiScaled(26)));

    m_message = new DkLoadErrorMessage(this, 260, 44);
    layout->addWidget(m_message, 0, Qt::AlignCenter);
    layout->addSpacing(static_cast<int>(dpiScaled(38)));

    m_retryButton = new QPushButton(tr("重新加载"), this);
    m_retryButton->setFixedSize(dpiScaled(260, 45));
    m_retryButton->setStyleSheet(
        QStringLiteral(
            "font-family:微软雅黑;background-color:#ffffff;border:1px solid #e7e9eb;border-radius:4px;"
            "font-size:%1px; color:#626b84")
            .arg(dpiScaled(14.0), 0, 'g'));
    m_retryButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_retryButton, 0, Qt::AlignCenter);
}

void DkWebErrorPage::setLoadError(int errorCode, const QString& engineText) {
    m_message->setLoadError(errorCode, engineText);
    fitToHeight();
}

void DkWebErrorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToHeight();
}

// The words wrap to the page's width and the button is no wider than the page; the picture
// shows only where the whole column fits.
void DkWebErrorPage::fitToHeight() {
    m_message->layOut(width());
    m_retryButton->setFixedWidth(qMin(static_cast<int>(dpiScaled(260)), qMax(1, width())));
    const int column = m_image->height() + static_cast<int>(dpiScaled(26)) + m_message->height() +
                       static_cast<int>(dpiScaled(38)) + m_retryButton->height();
    m_image->setHidden(column > height());
}

void DkWebErrorPage::paintEvent(QPaintEvent*) {
    // The page lies over the failed browser, which must not show through.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
