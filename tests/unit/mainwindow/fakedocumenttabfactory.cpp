// The tests' document tabs: the manager's openNewTab creates these.
#include "dkmultiwindowsmanager.h"
#include "dkpopupbrowser.h"
#include "faketabwindow.h"

IDkTabWindow* createDocumentTab(const QString& url, int mode, const QString& title, DkTabKind kind,
                                DkCef::ICefZEBCloud* browser) {
    // A test tab shows no browser: one handed to it goes as a tab that is not shown would close it.
    discardPopupBrowser(browser);
    return new FakeTabWindow(url, mode, title, kind);
}
