#include "dkloginerrorpage.h"

#include "dkdisplayscale.h"
#include "dkimages.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using DkAllCommon::dpiScaled;

DkLoginErrorPage::DkLoginErrorPage(QWidget* parent)
    : QWidget(parent) {
    // The page it covers shows through otherwise.
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_image = new QLabel(this);
    m_image->setFixedSize(dpiScaled(139, 125));
    m_image->setPixmap(DkAllCommon::imagePixmap(QStringLiteral("load_error"))
                           .scaled(dpiScaled(139, 125), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(m_image, 0, Qt::AlignHCenter);
    layout->addSpacing(static_cast<int>(dpiScaled(20)));

    m_message = new QLabel(QStringLiteral("网络连接异常，请稍后重试"), this);
    m_message->setFixedSize(dpiScaled(260, 44));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(DkAllCommon::fontStyleSheet(16, 0x3C414B));
    layout->addWidget(m_message, 0, Qt::AlignHCenter);
    layout->addSpacing(static_cast<int>(dpiScaled(29)));

    m_retry = new QPushButton(tr("重新加载"), this);
    m_retry->setFixedSize(260, 45);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("font-family:微软雅黑;background-color:#ffffff;border:1px solid "
                                          "#e7e9eb;border-radius:4px;font-size:%1px; color:#626b84")
                               .arg(14));
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
}

void DkLoginErrorPage::setMessage(const QString& text) {
    m_message->setText(text);
}

QString DkLoginErrorPage::message() const {
    return m_message->text();
}
