/*
 * Asks the desktop's file manager over D-Bus to select a file, and opens the containing folder
 * when that fails. A missing bus is noticed at once; a missing service, an error answer or a
 * timeout arrives later through the call's watcher. Both ways end in openFolderOf().
 */
#include "dkfilemanager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace DkAllCommon {

namespace {

// Long enough for a file manager that the bus starts on demand.
constexpr int kFileManagerTimeoutMs = 10000;

// Opens the parent folder, never the path itself, so no handler for the file's type is started.
void openFolderOf(const QString& path, const std::function<void(const QString&)>& log) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && log)
        log(QStringLiteral("open folder: the desktop has no handler for folders"));
}

} // namespace

void showInFileManager(const QString& path, const std::function<void(const QString&)>& log) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (log)
            log(QStringLiteral("open folder: no session bus, opening the folder"));
        openFolderOf(path, log);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, so the path is percent-encoded, which leaves only Latin-1
    // characters; the second argument is the startup id, left empty.
    call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs));
    // The lambda copies path and log because it runs after this function has returned.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, log](QDBusPendingCallWatcher* done) {
                         if (done->isError()) {
                             if (log)
                                 log(QStringLiteral("open folder: the file manager answered ") +
                                     done->error().name() + QStringLiteral(", opening the folder"));
                             openFolderOf(path, log);
                         }
                         // The watcher has no parent, so it must delete itself, after success as
                         // well as after an error.
                         done->deleteLater();
                     });
}

} // namespace DkAllCommon
