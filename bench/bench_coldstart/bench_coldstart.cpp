// From launch in a fresh home to the login page: the client against a bare Qt WebEngine
// program loading the same login page under the same conditions (see bench_bare_page),
// alternating, each run in a home of its own, so both start cold. Both run on the display
// of the benchmark (DISPLAY) with a private D-Bus and keyring, as on a desktop.
// bench_coldstart [RUNS] [--trace] (default 5, plus one warm-up each; --trace prints each
// run's service log and the program's messages, both in ms from launch). Printed: the load
// end, when each program's window came on screen, and when the page's content was on the
// screen; the ratio printed last is the content-on-screen one.
#include "zebbench.h"
#include "zebe2eclient.h"
#include "zebe2esession.h"
#include "zebstartupbench.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>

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
    if (!dir.isValid() || !service.start(dir.path(), {"qrlogin.html", "accountlogin.html", "oauth.html"})) {
        std::fprintf(stderr, "bench_coldstart: the service did not start\n");
        return 1;
    }
    const QStringList loginPaths{"/v1/qrcodelogin", "/v1/accountlogin"};
    const QMap<QString, QString> loginQueries{
        {"/v1/qrcodelogin", "?accessid=wxzebdocs0000001&qrcodetype=miniprogram"},
        {"/v1/accountlogin", "?hide=back"}};
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_page");

    std::vector<double> client, baseline, clientShown, baselineShown, clientContent, baselineContent;
    zebstartup::WindowWatch window;
    QString loginUrl;
    QSize windowSize;
    QRect view;
    for (int i = -1; i < runs; ++i) { // run -1 warms the disk caches and is not counted
        double ms = 0;
        QString href;
        {
            service.clear();
            ZebE2eClient run(dir.filePath(QStringLiteral("client%1").arg(i + 1)), service.origin());
            run.setRemoteDebugging(false);
            const QDateTime launchedAt = QDateTime::currentDateTime();
            if (!window.start(run) ||
                !service.waitForBeacon(loginPaths, launchedAt, zebbench::kTimeoutMs, &ms, &href)) {
                std::fprintf(stderr, "bench_coldstart: no login page from the client (run %d)\n%s\n", i,
                             qPrintable(run.output()));
                return 1;
            }
            const double shown = window.waitForShown(zebbench::kTimeoutMs);
            const double content = window.waitForContent(zebbench::kTimeoutMs);
            if (i >= 0) {
                clientShown.push_back(shown);
                clientContent.push_back(content);
            } else if (!window.pageGeometry(&windowSize, &view)) {
                std::fprintf(stderr, "bench_coldstart: the client's login page was not seen on the screen\n");
                return 1;
            }
            if (trace)
                zebstartup::printTrace("client", i, launchedAt, service.linesSince(launchedAt), run.output());
        }
        zebstartup::settleAfterRun(trace); // the run's helpers go before the next run
        if (i >= 0)
            client.push_back(ms);
        if (loginUrl.isEmpty()) // the address the login window builds for that page
            loginUrl = service.origin() + href + loginQueries.value(href);
        {
            service.clear();
            const QString home = dir.filePath(QStringLiteral("bare%1").arg(i + 1));
            ZebE2eClient::makeHome(home);
            zebstartup::Run run(bare, zebstartup::bareArguments(loginUrl, windowSize, view),
                                ZebE2eClient::homeEnvironment(home));
            if (run.started())
                window.watch(run.pid(), run.launched);
            if (!run.started() ||
                !service.waitForBeacon(loginPaths, run.launchedAt, zebbench::kTimeoutMs, &ms, &href)) {
                std::fprintf(stderr, "bench_coldstart: no page from the baseline (run %d)\n%s\n", i,
                             qPrintable(run.output()));
                return 1;
            }
            const double shown = window.waitForShown(zebbench::kTimeoutMs);
            const double content = window.waitForContent(zebbench::kTimeoutMs);
            if (i >= 0) {
                baselineShown.push_back(shown);
                baselineContent.push_back(content);
            }
            if (trace)
                zebstartup::printTrace("baseline", i, run.launchedAt, service.linesSince(run.launchedAt),
                                       run.output());
        }
        zebstartup::settleAfterRun(trace); // the run's helpers go before the next run
        if (i >= 0)
            baseline.push_back(ms);
    }
    std::printf("login page %s, window %dx%d, page at %d,%d %dx%d\n", qPrintable(loginUrl),
                windowSize.width(), windowSize.height(), view.x(), view.y(), view.width(), view.height());
    zebstartup::printFigures(client, baseline, clientShown, baselineShown, clientContent, baselineContent);
    return 0;
}
