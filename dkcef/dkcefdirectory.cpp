#include "dkcefdirectory.h"

#include "dkfolders.h"
#include "dklog.h"
#include "dkpreferences.h"

#include <QDir>
#include <QFileInfo>

namespace DkCef {

QString DkCefDirectory::find() {
    return findIn(DkAllCommon::getCurModuleDir());
}

QString DkCefDirectory::findIn(const QString& moduleDir) {
    QString result = QDir::cleanPath(moduleDir + QStringLiteral("/3rdparty/cef"));
    if (!QFileInfo(result).isDir()) {
        const QString preferred = QString::fromUtf8(DkAllCommon::getPreference("cefDir", ""));
        DkAllCommon::writeLog(QStringLiteral("plugin dir:") + preferred);
        result = !preferred.isEmpty() && QFileInfo(preferred).isDir() ? preferred : QString();
    }
    DkAllCommon::writeLog(QStringLiteral("cef dir:") + result);
    return result;
}

QString DkCefDirectory::libraryPath(const QString& dir) {
    return dir + QDir::separator() + QLatin1String(LibraryName);
}

} // namespace DkCef
