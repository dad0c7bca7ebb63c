#include "dkdocumentopener.h"

#include "dkdocumentlink.h"
#include "dklog.h"
#include "dkmultiwindowsmanager.h"
#include "dksettings.h"
#include "dkwebviewrules.h"
#include "idkmultiwindows.h"
#include "idktabwindow.h"

DkDocumentOpener& DkDocumentOpener::instance() {
    static DkDocumentOpener opener;
    return opener;
}

void DkDocumentOpener::open(const QString& fileId) {
    if (!DkDocumentLink::isFileId(fileId)) {
        DkAllCommon::writeLogAndDebug(QStringLiteral("document link: refused, not a document id"));
        return;
    }
    if (openNow(fileId))
        return;
    m_pending = fileId;
    DkAllCommon::writeLogAndDebug(
        QStringLiteral("document link: document %1 opens after the sign-in").arg(fileId));
}

void DkDocumentOpener::signedIn() {
    if (m_pending.isEmpty())
        return;
    const QString fileId = m_pending;
    if (openNow(fileId))
        m_pending.clear();
}

bool DkDocumentOpener::openNow(const QString& fileId) {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    if (!manager->multiWindows())
        return false;
    const QString drive = DkAllCommon::driveOrigin();
    for (IDkTabWindow* tab : manager->tabs()) {
        if (DkDocumentLink::isDocumentUrl(tab->url(), drive, fileId)) {
            manager->activateTab(tab);
            DkAllCommon::writeLogAndDebug(
                QStringLiteral("document link: document %1 was open, its tab is current").arg(fileId));
            return true;
        }
    }
    // As a link in a page opens a document it names no file of: the page gives title and icon.
    const QString url = DkDocumentLink::documentUrl(drive, fileId);
    const DkTabKind kind = tabKindOf(QString(), url);
    if (!manager->openNewTab({url, DkWebviewRules::tabModeFor(QString()),
                              DkWebviewRules::tabTitleFor(QString(), kind), kind})) {
        DkAllCommon::writeLogAndDebug(
            QStringLiteral("document link: the tab of document %1 was not opened (no room in the tab strip)")
                .arg(fileId));
        return true;
    }
    DkAllCommon::writeLogAndDebug(QStringLiteral("document link: opened document %1 in a tab").arg(fileId));
    return true;
}
