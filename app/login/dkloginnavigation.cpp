#include "dkloginnavigation.h"

#include "dkdisplayscale.h"
#include "dkimages.h"

#include <QHBoxLayout>
#include <QPushButton>

using DkAllCommon::dpiScaled;

DkLoginNavigation::DkLoginNavigation(QWidget* window)
    : DkNavigationsBar(window) {
    setMaximizable(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    m_closeButton = new QPushButton(this);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setAccessibleName(tr("关闭"));
    m_closeButton->setFixedSize(dpiScaled(35, 25));
    m_closeButton->setIcon(DkAllCommon::scalableImageIcon(QStringLiteral("close")));
    m_closeButton->setIconSize(dpiScaled(16, 16));
    m_closeButton->setStyleSheet(QStringLiteral(
        "QPushButton{ background: #FFFFFF; border: 0;}\tQPushButton:hover{ background: #E8EBEF; "
        "border: 0; }\tQPushButton:pressed{ background: #F7F9FC; border: 0; }"));
    layout->addWidget(m_closeButton, 0, Qt::AlignTop);
    connect(m_closeButton, &QPushButton::clicked, this, &DkLoginNavigation::onClicked);
}

void DkLoginNavigation::onClicked() {
    QWidget* top = window();
    if (sender() == m_closeButton && top && top->isWindow())
        top->close();
}
