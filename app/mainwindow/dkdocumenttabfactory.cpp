#include "dklog.h"
#include "dkmultiwindowsmanager.h"

// The document tab is not part of this library yet: nothing can be opened until it is.
IDkTabWindow* createDocumentTab(const QString& url, int mode, const QString&, DkTabKind) {
    Q_UNUSED(url);
    DkAllCommon::writeLog(QStringLiteral("createDocumentTab: no document tab for mode %1").arg(mode));
    return nullptr;
}
