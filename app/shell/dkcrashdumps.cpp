#include "dkcrashdumps.h"

#include "dkprivatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString DkCrashDumps::folder() {
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(state)) {
        const QString home = QFile::decodeName(qgetenv("HOME"));
        if (!QDir::isAbsolutePath(home))
            return QString();
        state = home + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(state + QStringLiteral("/ZEBDocs/deskloft"));
}

QFileInfoList DkCrashDumps::list(const QString& folder) {
    if (folder.isEmpty())
        return {};
    QFileInfoList dumps;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("deskloft.dmp"), QStringLiteral("deskloft-*.dmp")},
                                   QDir::Files | QDir::Hidden | QDir::System, QDir::Time);
    for (const QFileInfo& file : files) {
        if (!file.isSymLink())
            dumps.append(file);
    }
    return dumps;
}

void DkCrashDumps::removeOld(const QString& folder) {
    if (!DkOs::isPrivateFolder(folder))
        return; // not a folder the crash handler would write to (a link, someone else's)
    const QFileInfoList dumps = list(folder);
    for (int i = keptDumps; i < dumps.size(); ++i)
        QFile::remove(dumps.at(i).filePath());
}
