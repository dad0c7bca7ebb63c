// bench_download: fetches the seeded large file from a local zebdocs-service through
// DkCore and through curl, alternately, and prints the throughput of each, their ratio
// (DkCore / curl, best runs compared) and DkCore's peak memory: over HTTP, then over HTTPS
// (a certificate of a test authority that DkCore's settings and curl trust; in a second
// process, as the client's settings are read once per process). Each line starts with
// "http " or "https "; the last line is "ratio <number>", the lower of the two ratios.

#include "dkcoreloader.h"
#include "dknetworksetup.h"
#include "dktestservice.h"
#include "idkaccountservice.h"
#include "idkcoreloginstatelistener.h"
#include "idkcoreserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>

using namespace DkCore;

namespace {

constexpr int kRuns = 5;

/** Receives DkCore's download states and ends a local loop at the final one. */
class Receiver final : public QObject {
    Q_OBJECT
public:
    QString lastState;
    QString savePath;
    QEventLoop* loop = nullptr;

public slots:
    void recePushDownloadState(QString json) {
        const QJsonObject state = QJsonDocument::fromJson(json.toUtf8()).object();
        const QString name = state.value(QLatin1String("state")).toString();
        if (name == QLatin1String("done") || name == QLatin1String("failed") ||
            name == QLatin1String("canceled")) {
            lastState = name;
            savePath = state.value(QLatin1String("savePath")).toString();
            if (!state.value(QLatin1String("errCode")).toString().isEmpty())
                std::fprintf(stderr, "download %s: %s\n", qPrintable(name),
                             qPrintable(state.value(QLatin1String("errCode")).toString()));
            if (loop)
                loop->quit();
        }
    }
    void recePushUploadState(QString) {}
};

qint64 peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double fail(const char* why) {
    std::fprintf(stderr, "bench_download: %s\n", why);
    return -1;
}

double mibPerSecond(qint64 bytes, double seconds) {
    return seconds > 0 ? bytes / seconds / (1024.0 * 1024.0) : 0;
}

/** One DkCore download of the file into dir; seconds taken, or -1. */
double dkcoreRun(Receiver& receiver, const QString& record, const QString& dir, qint64 size) {
    QEventLoop loop;
    receiver.loop = &loop;
    receiver.lastState.clear();
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    DkCoreLoader::instance().getDkCoreServer()->downloadFiles({record}, dir);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    receiver.loop = nullptr;
    const bool ok =
        receiver.lastState == QLatin1String("done") && QFileInfo(receiver.savePath).size() == size;
    QFile::remove(receiver.savePath);
    return ok ? seconds : -1;
}

/**
 * One curl download of the same URL; the session header comes from a private file, not the
 * command line. caFile: the authority of the service's certificate, or empty over HTTP.
 */
double curlRun(const QString& url, const QString& headerFile, const QString& caFile, const QString& dir,
               qint64 size) {
    const QString out = QDir(dir).filePath(QStringLiteral("curl.out"));
    QStringList arguments{QStringLiteral("-s"),
                          QStringLiteral("-f"),
                          QStringLiteral("-H"),
                          QLatin1Char('@') + headerFile,
                          QStringLiteral("-o"),
                          out,
                          QStringLiteral("-w"),
                          QStringLiteral("%{time_total}"),
                          url};
    if (!caFile.isEmpty())
        arguments << QStringLiteral("--cacert") << caFile;
    QProcess curl;
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
        return -1;
    const double seconds = curl.readAllStandardOutput().trimmed().toDouble();
    const bool ok = QFileInfo(out).size() == size;
    QFile::remove(out);
    return ok ? seconds : -1;
}

/** The measurement over HTTP, or over HTTPS with tls; the lines start with the scheme. The ratio, or -1. */
double run(bool tls) {
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        return fail("curl not found");
    const char* scheme = tls ? "https" : "http";
    // No keyring needed for a benchmark: the session stays in memory.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bench-bus");
    QTemporaryDir work;
    DkTestService service;
    QString caFile;
    if (tls) {
        if (QProcess::execute(QStringLiteral("bash"),
                              {QStringLiteral(ZEB_SOURCE_DIR "/scripts/tls-certs"), work.path()}) != 0)
            return fail("no certificates (scripts/tls-certs)");
        caFile = work.filePath(QStringLiteral("ca.pem"));
        service.useTls(work.filePath(QStringLiteral("good.pem")), work.filePath(QStringLiteral("good.key")));
    }
    QString why;
    if (!work.isValid() || !service.start(why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return fail("the service did not start");
    }
    const QString ini = work.filePath(QStringLiteral("zebdocs.ini"));
    if (!service.useAsClientSettings(ini))
        return fail("cannot write the settings file");
    if (tls) {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("network/caFile"), caFile);
    }
    if (!DkNetworkSetup::applyTrust().isEmpty())
        return fail("the test authority is not trusted");
    DkCoreLoader::instance().init();
    IDkCoreServer* core = DkCoreLoader::instance().getDkCoreServer();
    Receiver receiver;
    core->setTransferReceiver(&receiver);

    const QString ssid = service.ssidFor(1, QStringLiteral("qq-zhang"));
    QFuture<DkResponseBean<bool>> login =
        QtConcurrent::run([core, ssid] { return core->account().loginWithSsid(ssid); });
    while (!login.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QString sessionId;
    core->account().sessionId(sessionId);
    if (!login.result().data || sessionId.isEmpty())
        return fail("sign-in failed");

    qint64 size = 0;
    const QString fileId = service.fileIdByName(sessionId, QStringLiteral("安装镜像.iso"), &size);
    if (fileId.isEmpty() || size <= 0)
        return fail("the large seeded file is missing");
    const QString record =
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("fileId"), fileId},
                                                    {QStringLiteral("groupId"), QStringLiteral("1")},
                                                    {QStringLiteral("fileName"), QStringLiteral("large.iso")},
                                                    {QStringLiteral("fileSize"), size},
                                                    {QStringLiteral("ftype"), QStringLiteral("file")}})
                              .toJson(QJsonDocument::Compact));
    const QString headerFile = work.filePath(QStringLiteral("curl-header"));
    {
        QFile header(headerFile);
        if (!header.open(QIODevice::WriteOnly) ||
            !header.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return fail("cannot write the curl header file");
        header.write("X-Zeb-Session: " + sessionId.toLatin1() + '\n');
    }
    const QString url = service.origin() + QStringLiteral("/api/v1/files/%1/content").arg(fileId);
    const QString dir = work.filePath(QStringLiteral("downloads"));
    QDir().mkpath(dir);

    // A small file first, so that the transfer machinery is set up before memory is measured.
    qint64 smallSize = 0;
    const QString smallId = service.fileIdByName(sessionId, QStringLiteral("说明.txt"), &smallSize);
    QString smallRecord = record;
    smallRecord.replace(fileId, smallId).replace(QString::number(size), QString::number(smallSize));
    if (smallId.isEmpty() || dkcoreRun(receiver, smallRecord, dir, smallSize) < 0)
        return fail("the small warm-up download failed");
    const qint64 rssBefore = peakRssKiB();
    double bestCore = 0, bestCurl = 0;
    for (int i = 0; i < kRuns; ++i) {
        const double core = dkcoreRun(receiver, record, dir, size);
        const double curl = curlRun(url, headerFile, caFile, dir, size);
        if (core < 0)
            return fail("a DkCore download failed");
        if (curl < 0)
            return fail("a curl download failed");
        std::printf("%s run %d: dkcore %.1f MiB/s, curl %.1f MiB/s\n", scheme, i + 1,
                    mibPerSecond(size, core), mibPerSecond(size, curl));
        std::fflush(stdout);
        bestCore = qMax(bestCore, mibPerSecond(size, core));
        bestCurl = qMax(bestCurl, mibPerSecond(size, curl));
    }
    const qint64 rssAfter = peakRssKiB();
    DkCoreLoader::instance().uninit();

    std::printf("%s file: %.1f MiB, %d runs each, best run compared\n", scheme, size / (1024.0 * 1024.0),
                kRuns);
    std::printf("%s dkcore: %.1f MiB/s\n", scheme, bestCore);
    std::printf("%s curl: %.1f MiB/s\n", scheme, bestCurl);
    std::printf(
        "%s dkcore peak RSS (VmHWM): %.1f MiB; %.1f MiB after a small download, growth %.1f MiB for a "
        "%.1f MiB file\n",
        scheme, rssAfter / 1024.0, rssBefore / 1024.0, (rssAfter - rssBefore) / 1024.0,
        size / (1024.0 * 1024.0));
    const double ratio = bestCurl > 0 ? bestCore / bestCurl : 0.0;
    std::printf("%s ratio %.3f\n", scheme, ratio);
    std::fflush(stdout);
    return ratio;
}

/** The "<scheme> ratio" of output, or -1. */
double ratioIn(const QByteArray& output, const QByteArray& scheme) {
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(scheme + " ratio "))
            return line.mid(scheme.size() + 7).toDouble();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--https")
        return run(true) >= 0 ? 0 : 1;
    const double http = run(false);
    if (http < 0)
        return 1;
    // HTTPS in a process of its own, its lines passed on as they come.
    QProcess https;
    https.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray httpsOutput;
    QObject::connect(&https, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray chunk = https.readAllStandardOutput();
        httpsOutput += chunk;
        std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
        std::fflush(stdout);
    });
    https.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--https")});
    const bool ended = https.waitForFinished(900000);
    httpsOutput += https.readAllStandardOutput();
    const double secure = ratioIn(httpsOutput, "https");
    if (!ended || https.exitCode() != 0 || secure < 0) {
        fail("the HTTPS runs failed");
        return 1;
    }
    std::printf("ratio %.3f\n", std::min(http, secure));
    return 0;
}

#include "main.moc"
