/*
 * Turns the end of a transfer into a desktop notification over D-Bus. State texts arrive from the
 * router's signal, and receTransferState filters them and picks name, folder and summary. Then
 * notify asks the service for its capabilities, and send posts the message and stores the folder
 * under the id that the service returns. A later click or close signal carries that id and uses up
 * the entry. Both calls are asynchronous, so the GUI thread does not wait for the service.
 */
#include "dktransfernotifier.h"

#include "dklog.h"
#include "dkpreferences.h"
#include "dktransferrouter.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString OpenFolderAction = QStringLiteral("open-folder");
// The notification specification reserves this key for a click on the notification itself; send
// offers it beside the button, and both open the folder.
const QString DefaultAction = QStringLiteral("default");

QString text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

// File names and the service's messages as they stand: a service that reads the body as markup
// must not make a link, a picture or bold text of them.
QString bodyText(const QString& text, bool markup) {
    return markup ? text.toHtmlEscaped() : text;
}

} // namespace

DkTransferNotifier* DkTransferNotifier::instance() {
    static DkTransferNotifier* notifier = [] {
        auto* created = new DkTransferNotifier(DkTransferRouter::instance());
        // Connected inside the static's initializer, so that further calls of instance() do not
        // connect a second time and handle a state twice.
        connect(DkTransferRouter::instance(), &DkTransferRouter::sendTransferState, created,
                &DkTransferNotifier::receTransferState);
        return created;
    }();
    return notifier;
}

DkTransferNotifier::DkTransferNotifier(QObject* parent)
    : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The slots are found by their signature text, which must match the signal's D-Bus types. Ids
    // that are not in m_folders, such as those of other programs, have no effect in the slots.
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

void DkTransferNotifier::receTransferState(const QString& json) {
    const QJsonObject state = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString name = text(state, "state");
    const bool done = name == QLatin1String("done");
    // A missing "retrying" reads as false, so a plain "failed" counts as the end.
    const bool failed = name == QLatin1String("failed") && !state.value(QLatin1String("retrying")).toBool();
    if (!done && !failed)
        return;
    const bool upload = text(state, "type") == QLatin1String("upload");
    QString id = text(state, "transferId");
    // Without a transferId the transfer is known by what it moves: an upload by its path, a
    // download by file id and target folder, so that one file saved to two folders counts as two.
    if (id.isEmpty())
        id =
            upload ? text(state, "path") : text(state, "fileId") + QLatin1Char('\n') + text(state, "saveDir");
    if (m_told.contains(id))
        return;
    // Recorded before the preference and the active window are checked: a transfer that ended
    // while the user was looking is not announced later by a repeated state.
    m_told.insert(id);
    if (DkAllCommon::getPreference(EnabledKey, "1") == "0")
        return;
    if (QApplication::activeWindow())
        return; // the user sees the page's own list

    QString file;
    QString folder;
    if (upload) {
        // "/home/u/a.docx" gives the file "a.docx" and the folder "/home/u".
        const QFileInfo path(text(state, "path"));
        file = path.fileName();
        folder = path.absolutePath();
    } else {
        const QString savePath = text(state, "savePath");
        // The name on disk comes first; fileName stands in while savePath is empty.
        file = savePath.isEmpty() ? text(state, "fileName") : QFileInfo(savePath).fileName();
        folder = text(state, "saveDir");
    }
    QString summary;
    if (upload)
        summary = done ? tr("上传完成") : tr("上传失败");
    else
        summary = done ? tr("下载完成") : tr("下载失败");
    QString body = file;
    if (failed && !text(state, "errMsg").isEmpty())
        body += QLatin1Char('\n') + text(state, "errMsg");
    notify(summary, body, folder);
}

void DkTransferNotifier::notify(const QString& summary, const QString& body, const QString& folder) {
    // Asked for every notification: the service may have been replaced since the last one. Its
    // answers come in the order of the questions, so the notifications keep theirs.
    const QDBusMessage capabilities =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(capabilities), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body, folder] {
        // Deleted later, not at once, because the watcher is still emitting finished while this
        // runs.
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // Also true when the reply is not a string list. The notification is then dropped with a
        // log line.
        if (reply.isError()) {
            DkAllCommon::writeLog(QStringLiteral("no desktop notification: ") + reply.error().name());
            return;
        }
        send(summary, bodyText(body, reply.value().contains(QStringLiteral("body-markup"))), folder);
    });
}

void DkTransferNotifier::send(const QString& summary, const QString& body, const QString& folder) {
    QStringList actions;
    // The list alternates key and label. Without a folder there is no action, and nothing is
    // stored below.
    if (!folder.isEmpty())
        actions << DefaultAction << tr("打开所在文件夹") << OpenFolderAction << tr("打开所在文件夹");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zebdocs"));
    hints.insert(QStringLiteral("category"), QStringLiteral("transfer.complete"));
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // The D-Bus signature is built from these C++ types, so uint and int are spelled out. The 0
    // replaces no earlier notification, and -1 leaves the display time to the service.
    call << QStringLiteral("ZEBDocs") << uint(0) << QStringLiteral("zebdocs") << summary << body << actions
         << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            DkAllCommon::writeLog(QStringLiteral("no desktop notification: ") + reply.error().name());
            return;
        }
        // The id is known only from this reply, so the folder cannot be stored earlier.
        if (!folder.isEmpty())
            m_folders.insert(reply.value(), folder);
    });
}

void DkTransferNotifier::onActionInvoked(uint id, const QString& action) {
    // The entry is taken out whatever the action is, and an unknown id yields an empty folder.
    const QString folder = m_folders.take(id);
    if (folder.isEmpty() || (action != OpenFolderAction && action != DefaultAction))
        return;
    if (!QFileInfo(folder).isDir()) {
        DkAllCommon::writeLog(QStringLiteral("notification: the transfer's folder is gone"));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::cleanPath(folder)));
}

void DkTransferNotifier::onNotificationClosed(uint id, uint) {
    // Keeps m_folders from growing with notifications that nobody clicked.
    m_folders.remove(id);
}
