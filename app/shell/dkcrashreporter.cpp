#include "dkcrashreporter.h"

#include "dkappexport.h"
#include "dkcrashdumps.h"
#include "dklog.h"
#include "dkmessagebox.h"
#include "dkprivatefolder.h"
#include "dksettings.h"
#include "dkusagereports.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cstring>

DkCrashReporter::Dialog DkCrashReporter::dialogFor(const QString& mode, const QString& dumpFolder) {
    if (mode == QLatin1String("crash")) {
        // Only a folder the crash handler would have written to is opened.
        const bool privateFolder = QDir::isAbsolutePath(dumpFolder) && DkOs::isPrivateFolder(dumpFolder);
        return {QStringLiteral("不好意思！奔溃了！"),
                QStringLiteral("点击确定并选择 deskloaf.dmp 发送给我们"), QStringLiteral("确定"),
                QStringLiteral("取消"),
                privateFolder ? QUrl::fromLocalFile(QDir::cleanPath(dumpFolder)) : QUrl()};
    }
    if (mode == QLatin1String("startup")) {
        return {QStringLiteral("Corvane文档"), QStringLiteral("下载最新版Corvane文档，体验文档在线协作。"),
                QStringLiteral("立即体验"), QStringLiteral("取消"),
                QUrl(DkAllCommon::webHomeOrigin() + QLatin1Char('/'))};
    }
    return {};
}

int DkCrashReporter::run(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("zebdocs --crash-reporter <crash|crash-nodump|startup> <dump folder> <pid>\n", stderr);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString folder = QFile::decodeName(argv[3]);
    const QString pid = QString::fromLocal8Bit(argv[4]);
    const Dialog dialog = dialogFor(mode, folder);
    if (mode != QLatin1String("crash-nodump") && dialog.title.isEmpty()) {
        std::fprintf(stderr, "crash reporter: unknown mode %s\n", argv[2]);
        return 2;
    }
    if (argc > 5 && std::strcmp(argv[5], "--dialog") == 0)
        return showDialog(argc, argv, dialog);

    DkAllCommon::writeLog(QStringLiteral("client process ") + pid +
                          QStringLiteral(" ended by a fatal error (") + mode + QLatin1Char(')'));
    DkAllCommon::reportClientBreakdown();
    if (mode != QLatin1String("startup")) // the start-up filter writes no dump
        DkCrashDumps::removeOld(DkCrashDumps::folder());
    if (mode == QLatin1String("crash-nodump"))
        return 0;

    // The dialog waits for the user; the crashed process should not, so the dialog runs
    // on in a process of its own, with no output that anyone waits on.
    QProcess dialogProcess;
    dialogProcess.setProgram(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    dialogProcess.setArguments(
        {QStringLiteral("--crash-reporter"), mode, folder, pid, QStringLiteral("--dialog")});
    dialogProcess.setStandardInputFile(QProcess::nullDevice());
    dialogProcess.setStandardOutputFile(QProcess::nullDevice());
    dialogProcess.setStandardErrorFile(QProcess::nullDevice());
    if (!dialogProcess.startDetached()) {
        DkAllCommon::writeLog(QStringLiteral("crash reporter: the dialog could not be started"));
        return 1;
    }
    return 0;
}

int DkCrashReporter::showDialog(int argc, char** argv, const Dialog& dialog) {
    int appArgc = 1; // the reporter's own arguments are not Qt's
    (void)argc;
    QApplication app(appArgc, argv);
    DkMessageBox box;
    box.setMessage(dialog.title, dialog.text, QPixmap(), true, false, dialog.acceptText, dialog.rejectText);
    box.setWindowTitle(dialog.title); // for the task bar; the box draws its own title
    const bool accepted = box.exec() == QDialog::Accepted;
    if (accepted && dialog.target.isValid())
        QDesktopServices::openUrl(dialog.target);
    return 0;
}

extern "C" DKAPP_EXPORT int DkRunCrashReporter(int argc, char** argv) {
    return DkCrashReporter::run(argc, argv);
}
