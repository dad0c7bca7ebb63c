#include "dknavigationrightmenu.h"

#include "dkmultiwindowsmanager.h"
#include "dknavigationmenupanel.h"

#include <QPushButton>
#include <QVBoxLayout>

using DkNavigationMenuPanel::scaledNumber;

DkNavigationRightMenu::DkNavigationRightMenu(QWidget* parent, IDkTabWindow* tab)
    : QMenu(parent)
    , m_tab(tab) {
    const DkNavigationMenuPanel::Panel panel = DkNavigationMenuPanel::prepare(this);
    m_shadow = panel.shadow;

    m_reloadButton = new QPushButton(QStringLiteral("重新加载"), panel.widget);
    m_reloadButton->setStyleSheet(
        QStringLiteral(
            "color: #626B84; margin: %1px %2px %3px %4px; font-family:'Microsoft YaHei'; font-size: %5px; ")
            .arg(scaledNumber(8), scaledNumber(20), scaledNumber(8), scaledNumber(20), scaledNumber(12)));
    panel.layout->addWidget(m_reloadButton);

    DkNavigationMenuPanel::finish(this, panel);
    connect(m_reloadButton, &QPushButton::clicked, this, &DkNavigationRightMenu::receReLoadTabWindow);
}

DkNavigationRightMenu::~DkNavigationRightMenu() {
    m_tab = nullptr;
}

void DkNavigationRightMenu::receReLoadTabWindow() {
    DkMultiWindowsManager::instance()->reloadTab(m_tab);
    hide();
}

// The menu's look is all its own panel's: events go to the plain widget handling, not to
// the menu's, whose action handling has nothing to do here.
bool DkNavigationRightMenu::event(QEvent* event) {
    return QWidget::event(event);
}
