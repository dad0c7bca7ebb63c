/*
 * Warns at start-up when the data folder cannot be written: dataFolderProblem() supplies the
 * reason for stderr, and message() the box's text with the folder's path.
 */
#include "dkdatafoldercheck.h"

#include "dkfolders.h"
#include "dkmessagebox.h"

#include <QPixmap>
#include <cstdio>

QString DkDataFolderCheck::message(const QString& root) {
    return QStringLiteral("本次运行的设置、标签页和日志不会保存，\n") +
           DkMessageBox::fittedPath(QStringLiteral("无法写入："), root);
}

bool DkDataFolderCheck::tellIfUnwritable() {
    const QString root = DkAllCommon::rootFolder();
    const QString why = DkAllCommon::dataFolderProblem(root);
    // An empty reason means that the folder is usable.
    if (why.isEmpty())
        return false;
    std::fprintf(stderr,
                 "zebdocs: the data folder cannot be written (%s): the preferences, the open tabs and "
                 "the log of this run are kept in memory only\n",
                 why.toLocal8Bit().constData());
    // On the heap because show() returns at once and the box outlives this function;
    // WA_DeleteOnClose frees it when the user closes it.
    auto* box = new DkMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setMessage(QString::fromUtf8(title), message(root), QPixmap(), true, true, QStringLiteral("确定"),
                    QString());
    box->setWindowTitle(QString::fromUtf8(title));
    box->setWindowFlag(Qt::WindowStaysOnTopHint); // the login window comes up after it
    box->show();
    return true;
}
