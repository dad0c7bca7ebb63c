#include "dktoast.h"

#include "dkcompositing.h"
#include "dkdisplayscale.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int s_width = 200;
constexpr int s_height = 100;

} // namespace

DkToast::DkToast(QWidget* parent)
    : QWidget(parent)
    , m_displayTimer(new QTimer(this))
    , m_closeTimer(new QTimer(this))
    , m_animation(new QPropertyAnimation(this, "windowOpacity")) {
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setStyleSheet(QStringLiteral("background: black;color: white;border-radius: 5px;"));
    setFixedSize(s_width, s_height); // device pixels

    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        move(g.x() + (g.width() - s_width) / 2, g.y() + (g.height() - s_height) / 2);
    }

    m_label = new QLabel(this);
    m_label->setStyleSheet(DkAllCommon::fontStyleSheet(16, 0xFFFFFF));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setMargin(4);

    m_innerLayout = new QVBoxLayout;
    m_innerLayout->addWidget(m_label);
    m_innerLayout->setAlignment(Qt::AlignCenter);
    m_outerLayout = new QHBoxLayout(this);
    m_outerLayout->addLayout(m_innerLayout);
    m_outerLayout->setAlignment(Qt::AlignCenter);

    m_label->installEventFilter(this);

    // Coarse timers may fire up to 5% early, which a 6 s message would show as 0.3 s.
    m_displayTimer->setTimerType(Qt::PreciseTimer);
    m_closeTimer->setTimerType(Qt::PreciseTimer);
    m_displayTimer->setSingleShot(true);
    connect(m_displayTimer, &QTimer::timeout, this, &DkToast::timeOver);
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, &DkToast::fadeInAnimationFinished);
}

// The animation has no parent: it must not outlive the toast it animates.
DkToast::~DkToast() {
    m_animation->stop();
    delete m_animation;
}

QString DkToast::message() const {
    return m_label->text();
}

// Only the label paints (the black box round the text); without compositing the rest of
// the translucent window would show black, so the window is cut to the label.
bool DkToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_label && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (DkCompositing::isActive())
            clearMask();
        else
            setMask(QRegion(m_label->geometry()));
    }
    return QWidget::eventFilter(watched, event);
}

void DkToast::setMessageVDuration(QString msg, QPoint windowCenter, int msecDisplayTime) {
    move(windowCenter - QPoint(width() / 2, height() / 2));
    show();
    m_label->setText(msg);
    m_displayTime = msecDisplayTime;

    // A message that arrives while an earlier one fades out replaces it entirely.
    m_closeTimer->stop();
    fade(0.0, ShownOpacity);
    m_displayTimer->start(qMax(0, msecDisplayTime));
}

void DkToast::setMessageVDuration(QString msg, QPoint windowCenter) {
    setMessageVDuration(msg, windowCenter, DefaultDisplayMs);
}

void DkToast::timeOver() {
    m_displayTimer->stop();
    fade(ShownOpacity, 0.0);
    m_closeTimer->start(FadeMs);
}

void DkToast::fadeInAnimationFinished() {
    close();
}

void DkToast::fade(qreal from, qreal to) {
    m_animation->stop();
    m_animation->setDuration(FadeMs);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->start();
}
