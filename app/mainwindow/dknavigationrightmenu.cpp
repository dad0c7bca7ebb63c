#include "dknavigationrightmenu.h"

#include "dkmultiwindowsmanager.h"
#include "dknavigationmenupanel.h"
#include "dktabkind.h"

#include <QIcon>
#include <QLabel>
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
    addWaitingTabs(panel.widget, panel.layout);

    DkNavigationMenuPanel::finish(this, panel);
    connect(m_reloadButton, &QPushButton::clicked, this, &DkNavigationRightMenu::receReLoadTabWindow);
}

// The tabs of the last session that the strip had no room for: one button each opens it.
void DkNavigationRightMenu::addWaitingTabs(QWidget* panel, QVBoxLayout* layout) {
    const QList<DkStoredTab> waiting = DkMultiWindowsManager::instance()->waitingTabs();
    if (waiting.isEmpty())
        return;
    auto* heading = new QLabel(QStringLiteral("上次未打开的文档"), panel);
    heading->setStyleSheet(
        QStringLiteral(
            "color: #969696; margin: %1px %2px %3px %4px; font-family:'Microsoft YaHei'; font-size: %5px; ")
            .arg(scaledNumber(4), scaledNumber(20), scaledNumber(2), scaledNumber(20), scaledNumber(12)));
    layout->addWidget(heading);
    for (const DkStoredTab& tab : waiting) {
        auto* button = new QPushButton(tab.title.isEmpty() ? tab.url : tab.title, panel);
        button->setIcon(QIcon(tabIconPath(DkTabKind(tab.kind))));
        button->setStyleSheet(
            QStringLiteral("color: #626B84; text-align: left; margin: %1px %2px %3px %4px; "
                           "font-family:'Microsoft YaHei'; font-size: %5px; ")
                .arg(scaledNumber(2), scaledNumber(20), scaledNumber(2), scaledNumber(20), scaledNumber(12)));
        layout->addWidget(button);
        m_waitingButtons.append(button);
        const QString url = tab.url;
        connect(button, &QPushButton::clicked, this, [this, url] {
            hide();
            DkMultiWindowsManager::instance()->openWaitingTab(url);
        });
    }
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
