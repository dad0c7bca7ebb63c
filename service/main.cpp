// zebdocs-service: the reference cloud service of the ZEBDocs client (API, pages, probe file).

#include "dkaccountapi.h"
#include "dkdriveapi.h"
#include "dkhttpserver.h"
#include "dkpages.h"
#include "dkrequestlog.h"
#include "dkseed.h"
#include "dkservicecontext.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int fail(int code, const QString& message) {
    fprintf(stderr, "zebdocs-service: %s\n", qPrintable(message));
    return code;
}

QString defaultWwwDir() {
    const QDir exe(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {exe.filePath("service-www"), exe.filePath("../../share/zebdocs/service-www")}) {
        if (QFileInfo(candidate + "/home.html").isFile())
            return QDir(candidate).absolutePath();
    }
    return exe.filePath("service-www");
}

/** Answers a request whose handler threw: 500, and a line on stderr. */
void answerInternalError(const std::exception& e, DkHttpResponse& response) {
    fprintf(stderr, "zebdocs-service: request failed: %s\n", e.what());
    response = DkHttpResponse();
    response.setError(500, "unKnownError", QStringLiteral("internal error"));
}

void writeLine(const QByteArray& line) {
    const char* data = line.constData();
    qint64 left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nobody reads the log any more
        data += n;
        left -= n;
    }
}

/** Local wall-clock time as "HH:mm:ss.zzz". */
QString clockTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    char text[32];
    snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
             ts.tv_nsec / 1000000);
    return QString::fromLatin1(text);
}

/** Event-loop threads: one per core this process may run on, from 2 to 16. */
int serverThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 4;
    return std::clamp(cores, 2, 16);
}

/** Room for every connection the server admits, where the hard limit allows it. */
void raiseFileLimit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

/** A PEM file holding a block whose label ends with label ("PRIVATE KEY" matches "RSA PRIVATE KEY"). */
bool readPem(const QString& path, const char* label, QByteArray& pem, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    pem = file.read(1024 * 1024);
    static const QRegularExpression block(QStringLiteral("-----BEGIN [A-Z ]*%1-----"));
    if (!QRegularExpression(block.pattern().arg(QLatin1String(label)))
             .match(QString::fromLatin1(pem))
             .hasMatch()) {
        error = QStringLiteral("%1 holds no PEM %2").arg(path, QLatin1String(label));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The service draws pictures with fonts but never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("zebdocs-service");

    QCommandLineParser parser;
    parser.setApplicationDescription("ZEBDocs reference cloud service");
    parser.addHelpOption();
    const QCommandLineOption listenOpt("listen", "Address and port (port 0: a free one).", "addr:port",
                                       "127.0.0.1:0");
    const QCommandLineOption dataOpt("data", "Folder of the database and the stored files.", "dir");
    const QCommandLineOption seedOpt("seed", "Fill an empty database with the demo data.");
    const QCommandLineOption ttlOpt("session-ttl", "Session lifetime in seconds.", "seconds", "604800");
    const QCommandLineOption wwwOpt("www", "Folder of the web pages.", "dir");
    const QCommandLineOption remoteOpt("allow-remote", "Allow a listen address that is not loopback.");
    const QCommandLineOption hooksOpt("test-hooks", "Enable the /api/v1/test endpoints (tests only).");
    const QCommandLineOption appIdOpt("wechat-app-id", "Application id the QR login accepts.", "id",
                                      "wxzebdocs0000001");
    const QCommandLineOption limitOpt(
        "sign-in-limit", "Sign-in attempts per identity and minute (0: no limit).", "count", "10");
    const QCommandLineOption peerSignInOpt(
        "peer-sign-in-limit", "Failed sign-ins per peer address and minute (0: no limit).", "count", "60");
    const QCommandLineOption peerCodesOpt(
        "peer-codes", "Live captchas, QR codes and ssids of each kind per peer address (0: no bound).",
        "count", "100");
    const QCommandLineOption peerCodeRateOpt(
        "peer-code-rate", "Captchas, QR codes and ssids per peer address and minute (0: no limit).", "count",
        "120");
    const QCommandLineOption peerRegisterOpt(
        "peer-registrations", "Registrations per peer address and hour (0: no limit).", "count", "20");
    const QCommandLineOption peerConnectionsOpt(
        "peer-connections", "Open connections per peer address (0: no limit).", "count", "32");
    const QCommandLineOption bodyRateOpt(
        "min-body-rate", "Bytes a second a request body must arrive at (0: no minimum).", "bytes", "1024");
    const QCommandLineOption uploadAgeOpt(
        "upload-max-age", "Seconds an unfinished upload is kept after its last byte.", "seconds", "86400");
    const QCommandLineOption certOpt("tls-cert", "Serve HTTPS with this PEM certificate (chain).", "file");
    const QCommandLineOption keyOpt("tls-key", "The PEM private key of --tls-cert.", "file");
    parser.addOptions({listenOpt, dataOpt, seedOpt, ttlOpt, wwwOpt, remoteOpt, hooksOpt, appIdOpt, limitOpt,
                       peerSignInOpt, peerCodesOpt, peerCodeRateOpt, peerRegisterOpt, peerConnectionsOpt,
                       bodyRateOpt, uploadAgeOpt, certOpt, keyOpt});
    if (!parser.parse(app.arguments()))
        return fail(2, parser.errorText());
    if (parser.isSet("help")) {
        printf("%s", qPrintable(parser.helpText()));
        return 0;
    }

    DkServiceContext ctx;
    const QString listen = parser.value(listenOpt);
    const int colon = listen.lastIndexOf(':');
    bool portOk = false;
    const int port = listen.mid(colon + 1).toInt(&portOk);
    const QString host = colon > 0 ? listen.left(colon) : QString();
    if (colon <= 0 || !portOk || port < 0 || port > 65535)
        return fail(2, QStringLiteral("--listen wants ADDRESS:PORT, got \"%1\"").arg(listen));
    const bool loopback = host == "localhost" || QHostAddress(host).isLoopback();
    if (!loopback && !parser.isSet(remoteOpt))
        return fail(2, QStringLiteral("refusing to listen on %1: not a loopback address (see --allow-remote)")
                           .arg(host));
    bool ttlOk = false;
    ctx.sessionTtl = parser.value(ttlOpt).toLongLong(&ttlOk);
    constexpr qint64 maxTtl = qint64(10) * 366 * 24 * 3600;
    if (!ttlOk || ctx.sessionTtl < 1 || ctx.sessionTtl > maxTtl)
        return fail(2, QStringLiteral("--session-ttl wants a number of seconds from 1 to %1").arg(maxTtl));
    // The limits: each a whole number from 0 to a million.
    int signIns = 0, peerSignIns = 0, peerCodes = 0, peerCodeRate = 0, peerRegistrations = 0;
    int peerConnections = 0, minBodyRate = 0;
    struct Count {
        const QCommandLineOption* option;
        int* value;
    };
    for (const Count& c :
         {Count{&limitOpt, &signIns}, Count{&peerSignInOpt, &peerSignIns}, Count{&peerCodesOpt, &peerCodes},
          Count{&peerCodeRateOpt, &peerCodeRate}, Count{&peerRegisterOpt, &peerRegistrations},
          Count{&peerConnectionsOpt, &peerConnections}, Count{&bodyRateOpt, &minBodyRate}}) {
        bool ok = false;
        *c.value = parser.value(*c.option).toInt(&ok);
        if (!ok || *c.value < 0 || *c.value > 1000000)
            return fail(
                2, QStringLiteral("--%1 wants a number from 0 to 1000000").arg(c.option->names().first()));
    }
    ctx.signIns.setLimit(signIns);
    ctx.peerSignIns.setLimit(peerSignIns);
    ctx.peerLiveCodes = peerCodes;
    ctx.peerCodeRate.setLimit(peerCodeRate);
    ctx.peerRegistrations.setLimit(peerRegistrations);
    DkHttpServer::Limits limits;
    limits.connectionsPerPeer = peerConnections;
    limits.minBodyRate = minBodyRate;
    bool ageOk = false;
    ctx.uploadMaxAge = parser.value(uploadAgeOpt).toLongLong(&ageOk);
    if (!ageOk || ctx.uploadMaxAge < 1 || ctx.uploadMaxAge > maxTtl)
        return fail(2, QStringLiteral("--upload-max-age wants a number of seconds from 1 to %1").arg(maxTtl));
    if (!parser.isSet(dataOpt) || parser.value(dataOpt).isEmpty())
        return fail(2, QStringLiteral("--data DIR is required"));
    ctx.wwwDir = parser.isSet(wwwOpt) ? QDir(parser.value(wwwOpt)).absolutePath() : defaultWwwDir();
    ctx.testHooks = parser.isSet(hooksOpt);
    ctx.weChatAppId = parser.value(appIdOpt);
    ctx.listenHost = host == "localhost" ? QStringLiteral("127.0.0.1") : host;

    QString error;
    QByteArray tlsCertificate;
    QByteArray tlsKey;
    if (parser.isSet(certOpt) != parser.isSet(keyOpt))
        return fail(2, QStringLiteral("--tls-cert and --tls-key go together"));
    if (parser.isSet(certOpt)) {
        if (!readPem(parser.value(certOpt), "CERTIFICATE", tlsCertificate, error) ||
            !readPem(parser.value(keyOpt), "PRIVATE KEY", tlsKey, error))
            return fail(2, error);
        ctx.tls = true;
    }
    if (!ctx.store.open(parser.value(dataOpt), error))
        return fail(1, error);
    if (parser.isSet(seedOpt) && ctx.store.isEmpty()) {
        DkSeed seed(ctx.store);
        if (!seed.run(error))
            return fail(1, error);
    }
    if (!QFileInfo(ctx.wwwDir + "/home.html").isFile())
        fprintf(stderr, "zebdocs-service: web pages not found in %s\n", qPrintable(ctx.wwwDir));

    DkAccountApi account(ctx);
    DkDriveApi drive(ctx);
    drive.recoverUploads();
    drive.expireUploads(DkApi::now());
    DkPages pages(ctx);
    DkHttpServer server(
        [&](DkHttpRequest& request, DkHttpResponse& response) {
            try {
                if (account.handle(request, response) || drive.handle(request, response) ||
                    pages.handle(request, response))
                    return;
                if (request.path.startsWith("/api/"))
                    response.setError(404, "NotFound", QStringLiteral("no such path"));
                else
                    response.setBody(404, "text/plain; charset=utf-8", "not found\n");
            } catch (const std::exception& e) {
                answerInternalError(e, response);
            }
            if (!request.bodyConsumed())
                response.closeAfter = true;
        },
        [&](DkHttpRequest& request, DkHttpResponse& response) -> std::unique_ptr<DkHttpBodySink> {
            try {
                return drive.openBody(request, response);
            } catch (const std::exception& e) {
                answerInternalError(e, response);
                return nullptr;
            }
        },
        [&](const DkHttpRequest& request, const DkHttpResponse& response, qint64 sent, qint64 ms) {
            const QByteArray line = DkRequestLog::line(clockTime(), request.method, request.path,
                                                       response.status, sent, response.errCode(), ms);
            // One write per line, straight to the descriptor: lines of different threads never mix
            // (a pipe takes up to 4 KiB at once), and no lock is shared by all requests.
            writeLine(line);
        },
        limits);
    if (ctx.tls && !server.setTls(tlsCertificate, tlsKey, error))
        return fail(1, error);

    ctx.port = server.bind(ctx.listenHost, port, error);
    if (ctx.port < 0)
        return fail(1, QStringLiteral("cannot listen on %1: %2").arg(listen, error));
    raiseFileLimit(DkHttpServer::hardConnectionLimit + 256);

    // Signals are taken by sigwait below; connection threads inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    printf("listening on %s:%d%s\n", qPrintable(ctx.listenHost), ctx.port, ctx.tls ? " (https)" : "");
    fflush(stdout);
    if (!server.start(serverThreads(), error))
        return fail(1, QStringLiteral("cannot serve on %1: %2").arg(listen, error));
    // Spent and expired codes, sessions and records are removed once a second, so that a flood
    // of requests without a session leaves neither the memory nor the database larger.
    std::mutex janitorLock;
    std::condition_variable janitorWake;
    bool stopping = false;
    // Unfinished uploads are looked at a few times within their age, at most once a minute.
    const qint64 uploadRound = std::clamp<qint64>(ctx.uploadMaxAge / 4, 1, 60);
    std::thread janitor([&] {
        std::unique_lock<std::mutex> lock(janitorLock);
        qint64 lastUploadRound = DkApi::now();
        while (!janitorWake.wait_for(lock, std::chrono::seconds(1), [&] { return stopping; })) {
            const qint64 t = DkApi::now();
            ctx.prune(t);
            ctx.store.prune(t);
            if (t - lastUploadRound >= uploadRound) {
                lastUploadRound = t;
                drive.expireUploads(t);
            }
        }
    });
    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    {
        std::lock_guard<std::mutex> guard(janitorLock);
        stopping = true;
    }
    janitorWake.notify_all();
    janitor.join();
    ctx.store.flushTransfers();
    printf("stopped\n");
    fflush(stdout);
    return 0;
}
