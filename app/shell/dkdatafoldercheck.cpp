#include "dkdatafoldercheck.h"

#include "dkfolders.h"
#include "dkmessagebox.h"

#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int error = errno) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file made and removed again: the only sure test, as permissions, read-only mounts and
// full disks all answer differently.
QString writeProblem(const QString& folder) {
    if (!DkAllCommon::makePrivatePath(folder)) {
        // A plain file where the folder should be: mkdir says it exists.
        const int error = QFileInfo::exists(folder) ? ENOTDIR : errno;
        return folder + QStringLiteral(": ") + systemError(error);
    }
    const QByteArray probe =
        QFile::encodeName(folder + QStringLiteral("/.write-check-") + QString::number(::getpid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return folder + QStringLiteral(": ") + systemError();
    ::close(fd);
    ::unlink(probe.constData());
    return QString();
}

} // namespace

QString DkDataFolderCheck::problem(const QString& root) {
    if (root.isEmpty())
        return QStringLiteral("there is no data folder");
    for (const QString& folder : {root, root + QStringLiteral("/pref"), root + QStringLiteral("/dklog")}) {
        const QString why = writeProblem(folder);
        if (!why.isEmpty())
            return why;
    }
    return QString();
}

QString DkDataFolderCheck::message(const QString& root) {
    return QStringLiteral("本次运行的设置、标签页和日志不会保存，\n") +
           DkMessageBox::fittedPath(QStringLiteral("无法写入："), root);
}

bool DkDataFolderCheck::tellIfUnwritable() {
    const QString root = DkAllCommon::rootFolder();
    const QString why = problem(root);
    if (why.isEmpty())
        return false;
    std::fprintf(stderr,
                 "zebdocs: the data folder cannot be written (%s): the preferences, the open tabs and "
                 "the log of this run are kept in memory only\n",
                 why.toLocal8Bit().constData());
    auto* box = new DkMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setMessage(QString::fromUtf8(title), message(root), QPixmap(), true, true, QStringLiteral("确定"),
                    QString());
    box->setWindowTitle(QString::fromUtf8(title));
    box->setWindowFlag(Qt::WindowStaysOnTopHint); // the login window comes up after it
    box->show();
    return true;
}
