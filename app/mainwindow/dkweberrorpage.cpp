#include "dkweberrorpage.h"

#include "dkdisplayscale.h"
#include "dkimages.h"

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

    auto* image = new QLabel(this);
    image->setFixedSize(dpiScaled(175, 158));
    const QPixmap picture(DkAllCommon::getImageResPath(QStringLiteral("load_error")));
    image->setPixmap(picture.scaled(static_cast<int>(dpiScaled(175)), static_cast<int>(dpiScaled(158)),
                                    Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(image, 0, Qt::AlignCenter);
    layout->addSpacing(static_cast<int>(dpiScaled(26)));

    auto* text = new QLabel(tr("网络连接异常，请稍后重试"), this);
    text->setFixedSize(dpiScaled(260, 44));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(DkAllCommon::fontStyleSheet(16, 0x3C414B));
    layout->addWidget(text, 0, Qt::AlignCenter);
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

void DkWebErrorPage::paintEvent(QPaintEvent*) {
    // The page lies over the failed browser, which must not show through.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
