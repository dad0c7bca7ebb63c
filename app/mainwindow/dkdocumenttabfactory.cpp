#include "dkmultiwindowsmanager.h"
#include "dkwebviewtab.h"

IDkTabWindow* createDocumentTab(const QString& url, int mode, const QString& title, DkTabKind kind,
                                DkCef::ICefZEBCloud* browser) {
    return new DkWebviewTab(nullptr, url, mode, title, kind, browser);
}
