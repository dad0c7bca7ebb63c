#include "dktabshortcut.h"

#include "dkmultinavigationrules.h"
#include "dkmultiwindowsmanager.h"
#include "idktabwindow.h"

void handleTabShortcut(int action) {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    IDkTabWindow* current = manager->currentTab();
    if (!current)
        return;
    switch (action) {
    case 0:
    case 1:
        manager->reloadTab(current);
        break;
    case 2:
        if (current->mode() != 0)
            manager->closeTab(current);
        break;
    case 3:
    case 4: {
        const QList<IDkTabWindow*> tabs = manager->tabs();
        const int index = tabs.indexOf(current);
        const int target = action == 3 ? DkNavigationRules::nextTabIndex(index, int(tabs.size()))
                                       : DkNavigationRules::previousTabIndex(index, int(tabs.size()));
        if (target >= 0)
            manager->activateTab(tabs.at(target));
        break;
    }
    default:
        break;
    }
}
