#include "dkdesktopactions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>

namespace DkCef {

namespace {

void showInFileManager(const QString& path)
{
    // The freedesktop file-manager interface selects the item; dbus-send takes the array
    // from one argument split at commas, so commas inside the URL stay encoded.
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()).replace(u',', QStringLiteral("%2C"));
    QProcess::startDetached(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                             QStringLiteral("--dest=org.freedesktop.FileManager1"),
                             QStringLiteral("/org/freedesktop/FileManager1"),
                             QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                             QStringLiteral("array:string:") + uri, QStringLiteral("string:")});
}

QString choose(bool directory)
{
    if (directory) {
        return QFileDialog::getExistingDirectory(nullptr, QCoreApplication::translate("DkCefProxy", "选择文件夹"),
                                                 QString(), QFileDialog::ShowDirsOnly);
    }
    return QFileDialog::getOpenFileName(nullptr, QCoreApplication::translate("DkCefProxy", "选择文件"));
}

} // namespace

DkDesktopActions DkDesktopActions::system()
{
    DkDesktopActions actions;
    actions.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    actions.showFileInFolder = showInFileManager;
    actions.choosePath = choose;
    return actions;
}

} // namespace DkCef
