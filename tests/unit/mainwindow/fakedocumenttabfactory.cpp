// The tests' document tabs: the manager's openHomeTab / openAccountTab create these.
#include "dkmultiwindowsmanager.h"
#include "faketabwindow.h"

IDkTabWindow* createDocumentTab(const QString& url, int mode, const QString& title, DkTabKind kind) {
    return new FakeTabWindow(url, mode, title, kind);
}
