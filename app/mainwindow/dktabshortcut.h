#pragma once

/**
 * Runs one of the five tab shortcuts on the main window's current tab, through
 * DkMultiWindowsManager: 0 and 1 reload it, 2 closes it unless it is the home tab, 3 and 4
 * activate the next and the previous tab in the order the tabs were opened (wrapping
 * round). Other values, no window or no current tab: nothing. Shared by the tab strip's
 * key filter and by the document tabs, which receive the keys pressed inside a page.
 */
void handleTabShortcut(int action);
