#include "dkfolders.h"

#include "dklog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace DkAllCommon {

namespace {

QString computeRootFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QDir::separator() + QStringLiteral("ZEBDocs");
}

QString& rootFolderStorage() {
    static QString root = computeRootFolder();
    return root;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file made and removed again: the only sure test, as permissions, read-only mounts and
// full disks all answer differently.
QString writeProblem(const QString& folder) {
    if (!makePrivatePath(folder)) {
        // A plain file where the folder should be: mkdir says it exists.
        const int error = QFileInfo::exists(folder) ? ENOTDIR : errno;
        return folder + QStringLiteral(": ") + systemError(error);
    }
    const QByteArray probe =
        QFile::encodeName(folder + QStringLiteral("/.write-check-") + QString::number(::getpid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return folder + QStringLiteral(": ") + systemError(errno);
    ::close(fd);
    ::unlink(probe.constData());
    return QString();
}

void logPath(const char* label, const QString& path) {
    qDebug() << label << path;
    writeLog(QString::fromLatin1(label) + path);
}

} // namespace

QString getAppDataLocalFolder() {
    QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    qDebug() << "getAppDataLocalFolder path:" << path;
    return path;
}

QString rootFolder() {
    return rootFolderStorage();
}

void setRootFolder(const QString& path) {
    rootFolderStorage() = path;
}

QString getRootSubFolder(const QString& name) {
    const QString root = rootFolder();
    if (root.isEmpty())
        throw std::runtime_error("unInitialize DK_ROOT_FOLDER");
    const QString path = root + QDir::separator() + name + QDir::separator();
    if (!QFileInfo(path).isDir())
        makePrivatePath(path);
    return path;
}

QString getPrefFolder() {
    return getRootSubFolder(QStringLiteral("pref"));
}

QString getLogFolder() {
    return getRootSubFolder(QStringLiteral("dklog"));
}

QString getCefCacheFolder() {
    return getRootSubFolder(QStringLiteral("cefCache"));
}

QString getResourceOuterFolder() {
    const QString path = getRootSubFolder(QStringLiteral("resource"));
    logPath("DkAllCommon getResourceOuterFolder:", path);
    return path;
}

QString executableFolder() {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const int slash = exe.lastIndexOf(QLatin1Char('/'));
    return (slash >= 0 ? exe.left(slash) : exe) + QDir::separator();
}

QString libraryBesideExecutable(const QString& name) {
    const QString folder = executableFolder();
    return QFileInfo::exists(folder + QStringLiteral("lib") + name + QStringLiteral(".so")) ? folder + name
                                                                                            : name;
}

QString getCurModuleDir() {
    const QString path = executableFolder();
    logPath("DkAllCommon getCurModuleDir:", path);
    return path;
}

QString getCoreDir() {
    const QString path = getCurModuleDir() + QStringLiteral("core") + QDir::separator();
    logPath("DkAllCommon getCoreDir:", path);
    return path;
}

QString getResourceInnerFolder() {
    const QString path = getCoreDir() + QStringLiteral("resource") + QDir::separator();
    logPath("DkAllCommon getResourceInnerFolder:", path);
    return path;
}

void initRcc(const QString& version) {
    const QString relative = version + QDir::separator() + QStringLiteral("dk_resource_image.rcc");
    const QString inner = getResourceInnerFolder() + relative;
    QString outer;
    try {
        outer = getResourceOuterFolder() + relative;
    } catch (const std::exception& e) {
        qDebug() << "initRcc: no outer resource folder:" << e.what();
    }
    QString chosen;
    if (fileExists(inner))
        chosen = inner;
    else if (!outer.isEmpty() && fileExists(outer))
        chosen = outer;
    logPath("DkAllCommon initRcc:", chosen);
    if (!chosen.isEmpty())
        QResource::registerResource(chosen);
}

bool fileExists(const QString& path) {
    return QFile::exists(path);
}

bool dirExists(const QString& path) {
    return QDir(path).exists();
}

bool makePath(const QString& path) {
    return QDir().mkpath(path);
}

bool makePrivatePath(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return false;
    int from = clean.startsWith(QLatin1Char('/')) ? 1 : 0;
    while (true) {
        const int slash = clean.indexOf(QLatin1Char('/'), from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        if (!part.isEmpty() && ::mkdir(QFile::encodeName(part).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
        from = slash + 1;
    }
    return QFileInfo(clean).isDir();
}

QString dataFolderProblem(const QString& root) {
    if (root.isEmpty())
        return QStringLiteral("there is no data folder");
    for (const QString& folder : {root, root + QStringLiteral("/pref"), root + QStringLiteral("/dklog")}) {
        const QString why = writeProblem(folder);
        if (!why.isEmpty())
            return why;
    }
    return QString();
}

bool dataFolderUnwritable() {
    return !dataFolderProblem(rootFolder()).isEmpty();
}

QString toNativeDirPath(const QString& path) {
    QString native = QDir::toNativeSeparators(path);
    if (!native.endsWith(QDir::separator()))
        native += QDir::separator();
    return native;
}

} // namespace DkAllCommon
