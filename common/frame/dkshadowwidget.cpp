#include "dkshadowwidget.h"

#include "dkautohidetaskbar.h"
#include "dkframerules.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPropertyAnimation>
#include <QScreen>

namespace {

const QScreen* screenOf(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// A null rectangle (no such bar, or not on X11) leaves the work area as the screen reports it.
QRect autoHideTaskbarOf(const QScreen* screen) {
    return DkAutoHideTaskbar::find(screen->geometry());
}

} // namespace

DkShadowWidget::DkShadowWidget(QWidget* parent)
    : QWidget(parent) {
    m_border.setResizeListener(this);
}

void DkShadowWidget::showWithFade() {
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(50);
    animation->setStartValue(0.5);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    show();
}

void DkShadowWidget::setResizable(bool resizable) {
    m_border.setResizable(resizable);
}

QSize DkShadowWidget::fitMinimumSizeTo(const QRect& geometry) {
    if (layout())
        layout()->activate(); // the layout's minimum becomes the window's
    QSize room = geometry.size();
    if (const QScreen* screen = QGuiApplication::screenAt(geometry.center()))
        room = room.boundedTo(screen->availableGeometry().size());
    const QSize minimum = minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height())
        setMinimumSize(minimum.boundedTo(room));
    return minimumSize();
}

QRect DkShadowWidget::screenGeometryOf(const QWidget* widget) {
    const QScreen* screen = screenOf(widget);
    return screen ? screen->geometry() : QRect();
}

QRect DkShadowWidget::maximizedGeometryOf(const QWidget* widget) {
    const QScreen* screen = screenOf(widget);
    if (!screen)
        return QRect();
    return DkFrameRules::workAreaForAutoHideTaskbar(screen->availableGeometry(), autoHideTaskbarOf(screen));
}
