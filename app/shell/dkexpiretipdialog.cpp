#include "dkexpiretipdialog.h"

#include "dkcompositing.h"
#include "dkcoreloader.h"
#include "dkdisplayscale.h"
#include "dkimages.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QVBoxLayout>

using DkAllCommon::dpiScaled;

DkExpireTipDialog::DkExpireTipDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("DkExpireTipDialog{ background: rgba(0, 0, 0, 100);}"));

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("expireTipPanel"));
    panel->setFixedSize(dpiScaled(450, 361));
    panel->setStyleSheet(
        QStringLiteral("background: #FFFFFF; border: %1px solid #DCDCDC; border-radius: %2px;")
            .arg(dpiScaled(0))
            .arg(dpiScaled(2)));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setSpacing(0);
    panelLayout->setContentsMargins(DkAllCommon::dpiScaledMargins(0, 36, 0, 36));

    auto* picture = new QLabel(panel);
    picture->setFixedSize(dpiScaled(200, 180));
    picture->setPixmap(
        DkAllCommon::outerImagePixmap(QStringLiteral("dk_loading_fail"))
            .scaled(int(dpiScaled(200)), int(dpiScaled(180)), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    auto* text = new QLabel(QStringLiteral("账号已退出， 请重新登录"), panel);
    text->setStyleSheet(
        QStringLiteral("font-family:微软雅黑;background-color:#FFFFFF;font-size:%1px; color:#3C414B;")
            .arg(dpiScaled(16)));

    auto* button = new QPushButton(QStringLiteral("重新登录"), panel);
    button->setFixedSize(dpiScaled(260, 45));
    button->setStyleSheet(QStringLiteral("font-family:微软雅黑;background-color:#FFFFFF; border:1px solid "
                                         "#E7E9EB;border-radius:2px;font-size:%1px; color:#626B84;")
                              .arg(dpiScaled(14)));
    // The dialog must not end on Enter either: only a press of the button counts.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &DkExpireTipDialog::receReLoginBtnClicked);

    panelLayout->addWidget(picture, 0, Qt::AlignHCenter);
    panelLayout->addWidget(text, 0, Qt::AlignHCenter);
    panelLayout->addWidget(button, 0, Qt::AlignHCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(panel, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

void DkExpireTipDialog::reject() {
    // Escape, the window manager's close and close() all end up here or in closeEvent.
}

void DkExpireTipDialog::receReLoginBtnClicked() {
    m_accepting = true;
    accept();
    m_accepting = false;
    if (DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer())
        core->account().logout(true);
}

// Without compositing the veil's half-transparent black would show solid black: the notice
// then takes what the screen shows below it before it comes, and lays the veil over that
// itself.
void DkExpireTipDialog::showEvent(QShowEvent* event) {
    m_below = QPixmap();
    if (!DkCompositing::isActive()) {
        if (QScreen* shown = screen()) {
            const QRect area = geometry().translated(-shown->geometry().topLeft());
            m_below = shown->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        }
    }
    QDialog::showEvent(event);
}

void DkExpireTipDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_below.isNull())
        painter.drawPixmap(rect(), m_below);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void DkExpireTipDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DkExpireTipDialog::closeEvent(QCloseEvent* event) {
    if (m_accepting)
        event->accept();
    else
        event->ignore();
}
