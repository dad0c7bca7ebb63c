#include "dkdesktopactions.h"

#include "dkfilemanager.h"
#include "dklogqueue.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>

namespace DkCef {

namespace {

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
    actions.showFileInFolder = [](const QString& path) {
        DkAllCommon::showInFileManager(path, [](const QString& line) { DkLogQueue::write(line); });
    };
    actions.choosePath = choose;
    return actions;
}

} // namespace DkCef
