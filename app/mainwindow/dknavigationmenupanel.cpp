#include "dknavigationmenupanel.h"

#include "dkcompositing.h"
#include "dkdisplayscale.h"
#include "dkroundshadowborder.h"

#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace DkNavigationMenuPanel {

Panel prepare(QMenu* menu) {
    // The window system's own shadow would show square behind the rounded one drawn here.
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    Panel panel;
    // Without compositing a translucent window shows black wherever it is transparent (its
    // corners, its half-transparent border): the menu is then opaque, and its shadow border
    // draws its flat frame.
    panel.translucent = DkCompositing::isActive();
    menu->setAttribute(Qt::WA_TranslucentBackground, panel.translucent);

    panel.widget = new QWidget(menu);
    panel.layout = new QVBoxLayout(panel.widget);
    panel.layout->setContentsMargins(0, 0, 0, 0);
    panel.layout->setSpacing(0);
    panel.widget->setStyleSheet(QStringLiteral("background : #fff; border-radius: 2px;"));
    panel.shadow = new DkRoundShadowBorder(menu);
    panel.shadow->setResizable(false);
    return panel;
}

QWidgetAction* finish(QMenu* menu, const Panel& panel) {
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(panel.widget);
    menu->addAction(action);
    if (panel.translucent)
        menu->setStyleSheet(QStringLiteral("QMenu{ background: rgba(255, 255, 255, 0); border: 1px solid ; "
                                           "border-color: rgba(98, 107, 132, 50); border-radius: 2px;}"));
    else // the same border blended over white
        menu->setStyleSheet(QStringLiteral("QMenu{ background: #fff; border: 1px solid #E0E2E7; }"));
    return action;
}

QString scaledNumber(int value) {
    return QString::number(DkAllCommon::dpiScaled(qreal(value)));
}

} // namespace DkNavigationMenuPanel
