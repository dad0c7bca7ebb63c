// From launch with a stored session to the home page: the client against the bare Qt
// WebEngine program loading the same home page with the same session cookie under the same
// conditions (see bench_bare_page), alternating. The client signs in once first (on its
// login window, like a user); every measured run then starts from what it stored, and the
// bare program keeps its profile from run to run too, so both start with warm caches.
// bench_session_start [RUNS] [--trace] (default 5 runs; --trace prints each run's service
// log and the program's messages, both in ms from launch). Printed: the memory of each
// program's process tree with the home page alone (3 s after its content was on screen), the
// load end, when each program's window came on screen, and when the page's content was on
// the screen; the ratio printed last is the content-on-screen one.
#include "zebbench.h"
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"
#include "zebstartupbench.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr char kAccount[] = "13800000003";
constexpr char kPassword[] = "zeb-pass-3";

} // namespace

int main(int argc, char** argv) {
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    zebstartup::adoptOrphans();
    const bool trace = zebstartup::traceRequested(argc, argv);
    const int runs = zebstartup::runsRequested(argc, argv, 5);

    QTemporaryDir dir;
    zebstartup::BeaconService service;
    if (!dir.isValid() || !service.start(dir.path(), {"home.html"})) {
        std::fprintf(stderr, "bench_session_start: the service did not start\n");
        return 1;
    }
    const QStringList homePaths{"/"};
    const QString home = dir.filePath(QStringLiteral("client"));
    {
        ZebE2eClient client(home, service.origin());
        QString why;
        const QDateTime launchedAt = QDateTime::currentDateTime();
        double ms = 0;
        QString href;
        if (!client.start() ||
            !ZebE2eFlows::signInWithAccount(client.pid(), ZebCdpEndpoint(client.debugPort()), kAccount,
                                            kPassword, &why) ||
            !service.waitForBeacon(homePaths, launchedAt, zebbench::kTimeoutMs, &ms, &href)) {
            std::fprintf(stderr, "bench_session_start: the first sign-in failed: %s\n%s\n", qPrintable(why),
                         qPrintable(client.output()));
            return 1;
        }
        zebstartup::closeClient(client);
    }
    const QString cookie =
        QStringLiteral("zeb_sid=") + zebstartup::sessionFor(service.service(), kAccount, kPassword);
    const QString bareHome = dir.filePath(QStringLiteral("bare"));
    ZebE2eClient::makeHome(bareHome);
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_page");

    std::vector<double> client, baseline, clientShown, baselineShown, clientContent, baselineContent;
    zebstartup::WindowWatch window;
    QString homeUrl;
    std::vector<zebstartup::Memory> clientMemory, baselineMemory;
    QSize windowSize;
    QRect view;
    for (int i = -1; i < runs; ++i) { // run -1 warms the caches and is not counted
        double ms = 0;
        QString href;
        {
            service.clear();
            ZebE2eClient run(home, service.origin());
            run.setRemoteDebugging(false);
            const QDateTime launchedAt = QDateTime::currentDateTime();
            if (!window.start(run) ||
                !service.waitForBeacon(homePaths, launchedAt, zebbench::kTimeoutMs, &ms, &href)) {
                std::fprintf(stderr, "bench_session_start: no home page from the client (run %d)\n%s\n", i,
                             qPrintable(run.output()));
                return 1;
            }
            const double shown = window.waitForShown(zebbench::kTimeoutMs);
            const double content = window.waitForContent(zebbench::kTimeoutMs);
            if (i >= 0) {
                clientShown.push_back(shown);
                clientContent.push_back(content);
                clientMemory.push_back(zebstartup::settledMemory(run.pid()));
            } else if (!window.pageGeometry(&windowSize, &view)) {
                std::fprintf(stderr,
                             "bench_session_start: the client's home page was not seen on the screen\n");
                return 1;
            }
            if (trace)
                zebstartup::printTrace("client", i, launchedAt, service.linesSince(launchedAt), run.output());
            zebstartup::closeClient(run);
        }
        zebstartup::settleAfterRun(trace); // the run's helpers go before the next run
        if (i >= 0)
            client.push_back(ms);
        if (homeUrl.isEmpty()) // the home page's address as the main window builds it
            homeUrl = service.origin() + QStringLiteral("/?from=loft&v=1.5&channel=12070");
        {
            service.clear();
            zebstartup::Run run(bare,
                                zebstartup::bareArguments(homeUrl, windowSize, view) << "--cookie" << cookie,
                                ZebE2eClient::homeEnvironment(bareHome));
            if (run.started())
                window.watch(run.pid(), run.launched);
            if (!run.started() ||
                !service.waitForBeacon(homePaths, run.launchedAt, zebbench::kTimeoutMs, &ms, &href)) {
                std::fprintf(stderr, "bench_session_start: no home page from the baseline (run %d)\n%s\n", i,
                             qPrintable(run.output()));
                return 1;
            }
            const double shown = window.waitForShown(zebbench::kTimeoutMs);
            const double content = window.waitForContent(zebbench::kTimeoutMs);
            if (i >= 0) {
                baselineShown.push_back(shown);
                baselineContent.push_back(content);
                baselineMemory.push_back(zebstartup::settledMemory(run.pid()));
            }
            if (trace)
                zebstartup::printTrace("baseline", i, run.launchedAt, service.linesSince(run.launchedAt),
                                       run.output());
        }
        zebstartup::settleAfterRun(trace); // the run's helpers go before the next run
        if (i >= 0)
            baseline.push_back(ms);
    }
    std::printf("home page %s, window %dx%d, page at %d,%d %dx%d\n", qPrintable(homeUrl), windowSize.width(),
                windowSize.height(), view.x(), view.y(), view.width(), view.height());
    zebstartup::printMemory("with the home page only", clientMemory, baselineMemory);
    zebstartup::printFigures(client, baseline, clientShown, baselineShown, clientContent, baselineContent);
    return 0;
}
