// A second client process for the transfer-queue tests: signs in with an ssid, optionally
// starts a download or an upload, and prints every transfer state it hears as one line
// ("download {json}" / "upload {json}"). It ends after --finals final states, after
// --linger milliseconds, or when the test kills it.
//
//   dktransferclient --ssid SSID [--download RECORD --dir DIR]
//                    [--upload PATH --group G --parent P [--folder]] [--finals N] [--linger MS]

#include "dkcoreloader.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

using namespace DkCore;

namespace {

class Printer final : public QObject {
    Q_OBJECT
public:
    int finalsWanted = 0;
    int finals = 0;

public slots:
    void recePushDownloadState(QString json) { print("download", json); }
    void recePushUploadState(QString json) { print("upload", json); }

private:
    void print(const char* kind, const QString& json) {
        std::printf("%s %s\n", kind, json.toUtf8().constData());
        std::fflush(stdout);
        const QJsonObject state = QJsonDocument::fromJson(json.toUtf8()).object();
        const QString name = state.value(QLatin1String("state")).toString();
        if (name == QLatin1String("done") || name == QLatin1String("canceled") ||
            (name == QLatin1String("failed") && !state.value(QLatin1String("retrying")).toBool())) {
            if (++finals == finalsWanted)
                QCoreApplication::quit();
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption ssid(QStringLiteral("ssid"), QStringLiteral("sign-in id"),
                                  QStringLiteral("ssid"));
    const QCommandLineOption download(QStringLiteral("download"), QStringLiteral("record"),
                                      QStringLiteral("json"));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("target folder"),
                                 QStringLiteral("dir"));
    const QCommandLineOption upload(QStringLiteral("upload"), QStringLiteral("local path"),
                                    QStringLiteral("path"));
    const QCommandLineOption group(QStringLiteral("group"), QStringLiteral("group id"), QStringLiteral("id"));
    const QCommandLineOption parent(QStringLiteral("parent"), QStringLiteral("folder id"),
                                    QStringLiteral("id"));
    const QCommandLineOption finals(QStringLiteral("finals"), QStringLiteral("final states to wait for"),
                                    QStringLiteral("n"));
    const QCommandLineOption linger(QStringLiteral("linger"), QStringLiteral("run at most this long"),
                                    QStringLiteral("ms"));
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("the upload path is a folder"));
    parser.addOptions({ssid, download, dir, upload, group, parent, folder, finals, linger});
    parser.process(app);

    DkCoreLoader::instance().init();
    IDkCoreServer* core = DkCoreLoader::instance().getDkCoreServer();
    Printer printer;
    printer.finalsWanted = parser.value(finals).toInt();
    core->setTransferReceiver(&printer);
    if (!core->account().loginWithSsid(parser.value(ssid)).data) {
        std::fputs("sign-in failed\n", stderr);
        DkCoreLoader::instance().uninit();
        return 2;
    }
    std::printf("signed-in\n");
    std::fflush(stdout);
    if (parser.isSet(download))
        core->downloadFiles({parser.value(download)}, parser.value(dir));
    if (parser.isSet(upload))
        core->uploadFile(parser.value(group), parser.value(parent), QString(), parser.value(upload),
                         parser.isSet(folder));
    if (parser.isSet(linger))
        QTimer::singleShot(parser.value(linger).toInt(), &app, &QCoreApplication::quit);
    const int rc = app.exec();
    DkCoreLoader::instance().uninit();
    return rc;
}

#include "dktransferclient.moc"
