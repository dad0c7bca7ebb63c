#include "dkexternallink.h"

#include "dkfilemanager.h"
#include "dklog.h"
#include "dkwebviewrules.h"

#include <QDesktopServices>
#include <QFileInfo>

void openExternalLink(const QString& url) {
    const QUrl target = DkWebviewRules::externalDesktopUrl(url);
    if (target.isEmpty()) {
        DkAllCommon::writeLog(QStringLiteral("openTab: an external link that names nothing to open"));
        return;
    }
    if (target.isLocalFile()) {
        const QFileInfo file(target.toLocalFile());
        if (!file.exists()) {
            DkAllCommon::writeLog(QStringLiteral("openTab: an external link to a file that does not exist"));
            return;
        }
        if (!file.isDir()) {
            DkAllCommon::showInFileManager(file.absoluteFilePath(),
                                           [](const QString& line) { DkAllCommon::writeLog(line); });
            return;
        }
    }
    QDesktopServices::openUrl(target);
}
