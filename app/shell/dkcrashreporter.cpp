#include "dkcrashreporter.h"

#include "dkappexport.h"
#include "dklog.h"
#include "dkmessagebox.h"
#include "dkprivatefolder.h"
#include "dksettings.h"
#include "dkusagereports.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <cstring>

namespace {

void record(const QString& line)
{
    const QString path = QFile::decodeName(qgetenv("ZEB_CRASH_REPORTER_LOG"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

// Stands in for the desktop's handler while ZEB_CRASH_REPORTER_LOG is set.
class DkUrlRecorder final : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl& url) { record(QStringLiteral("open ") + url.toString()); }
};

} // namespace

bool DkCrashReporter::isReporterCommandLine(int argc, char** argv)
{
    return argc > 1 && std::strcmp(argv[1], "--crash-reporter") == 0;
}

DkCrashReporter::Dialog DkCrashReporter::dialogFor(const QString& mode, const QString& dumpFolder)
{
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

int DkCrashReporter::run(int argc, char** argv)
{
    if (argc < 5) {
        std::fputs("zebdocs --crash-reporter <crash|crash-nodump|startup> <dump folder> <pid>\n", stderr);
        return 2;
    }
    int appArgc = 1; // the reporter's own arguments are not Qt's
    QApplication app(appArgc, argv);
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString folder = QFile::decodeName(argv[3]);
    const QString pid = QString::fromLocal8Bit(argv[4]);
    const Dialog dialog = dialogFor(mode, folder);
    if (mode != QLatin1String("crash-nodump") && dialog.title.isEmpty()) {
        std::fprintf(stderr, "crash reporter: unknown mode %s\n", argv[2]);
        return 2;
    }
    record(QStringLiteral("mode ") + mode + QStringLiteral(" pid ") + pid);
    DkAllCommon::writeLog(QStringLiteral("client process ") + pid +
                          QStringLiteral(" ended by a fatal error (") + mode + QLatin1Char(')'));

    DkAllCommon::reportClientBreakdown();
    if (mode == QLatin1String("crash-nodump"))
        return 0;

    DkUrlRecorder recorder;
    if (!qEnvironmentVariableIsEmpty("ZEB_CRASH_REPORTER_LOG")) {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
    }

    DkMessageBox box;
    box.setMessage(dialog.title, dialog.text, QPixmap(), true, false, dialog.acceptText, dialog.rejectText);
    record(QStringLiteral("dialog ") + dialog.title + QLatin1Char('|') + dialog.text + QLatin1Char('|') +
           dialog.acceptText + QLatin1Char('|') + dialog.rejectText);
    const QByteArray answer = qgetenv("ZEB_CRASH_REPORTER_ANSWER");
    if (answer == "accept" || answer == "reject") {
        QTimer::singleShot(0, &box, [&box, answer] { answer == "accept" ? box.accept() : box.reject(); });
    } else if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody can see or answer a dialog here; waiting would keep the crashed process alive for ever.
        record(QStringLiteral("answer rejected (no display)"));
        return 0;
    }

    const bool accepted = box.exec() == QDialog::Accepted;
    record(accepted ? QStringLiteral("answer accepted") : QStringLiteral("answer rejected"));
    if (accepted && dialog.target.isValid())
        QDesktopServices::openUrl(dialog.target);
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    return 0;
}

extern "C" DKAPP_EXPORT int DkRunCrashReporter(int argc, char** argv)
{
    return DkCrashReporter::run(argc, argv);
}

#include "dkcrashreporter.moc"
