#include "dkdesktopactions.h"

#include "dklogqueue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

namespace DkCef {

namespace {

// Long enough for a file manager that the bus starts on demand.
constexpr int kFileManagerTimeoutMs = 10000;

void openFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        DkLogQueue::write(QStringLiteral("open folder: the desktop has no handler for folders"));
}

// The freedesktop file-manager interface selects the item. Without that service, or
// when it answers with an error, the folder is opened with the desktop's default
// handler instead. The answer is awaited without blocking the caller.
void showInFileManager(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        DkLogQueue::write(QStringLiteral("open folder: no session bus, opening the folder"));
        openFolderOf(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path](QDBusPendingCallWatcher* done) {
                         if (done->isError()) {
                             DkLogQueue::write(QStringLiteral("open folder: the file manager answered ") +
                                               done->error().name() + QStringLiteral(", opening the folder"));
                             openFolderOf(path);
                         }
                         done->deleteLater();
                     });
}

QString choose(bool directory) {
    if (directory) {
        return QFileDialog::getExistingDirectory(nullptr,
                                                 QCoreApplication::translate("DkCefProxy", "选择文件夹"),
                                                 QString(), QFileDialog::ShowDirsOnly);
    }
    return QFileDialog::getOpenFileName(nullptr, QCoreApplication::translate("DkCefProxy", "选择文件"));
}

} // namespace

DkDesktopActions DkDesktopActions::system() {
    DkDesktopActions actions;
    actions.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    actions.showFileInFolder = showInFileManager;
    actions.choosePath = choose;
    return actions;
}

} // namespace DkCef
