// Memory of 20 document tabs: the client, signed in against the reference service, with 20
// documents opened through its home page as a user opens them, against the bare Qt
// WebEngine program (bench_bare_page --tabs) showing the same pages in 20 views under the
// client's conditions. Measured as the proportional set size of each program's process tree
// (the program and the engine processes it starts) and its private memory (anonymous and
// shared memory, without the files both map), in alternating samples, each program in a
// fresh home; the medians are compared. Both open their pages one at a time and keep each in
// front until it has been drawn (a program that loads all its views at once draws only the
// last one and holds far less).
//
//   bench_tabs [SAMPLES]   (default 3 of each) on an X display with a window manager, at least
//                          1920 wide (the client's window is made 1900 × 900 so that every
//                          tab fits in its strip), e.g. under
//                          xvfb-run -s "-screen 0 1920x1080x24" with openbox
#include "zebbench.h"
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2eflows.h"
#include "zebe2eservice.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"
#include "zebstartupbench.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>

namespace {

constexpr int kTabs = 20;
constexpr int kSettleMs = 3000;
constexpr int kLookMs = 1500;
constexpr int kWindowWidth = 1900;
constexpr int kWindowHeight = 900;
constexpr int kStripHeight = 44;
constexpr char kAccount[] = "13800000003";
constexpr char kPassword[] = "zeb-pass-3";

// text as a script's string literal.
QString jsString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

bool fail(QString* why, const QString& text) {
    *why = text;
    return false;
}

// The client's largest viewable window: its main window.
quint32 mainWindowOf(qint64 pid) {
    quint32 best = 0;
    int bestArea = 0;
    for (quint32 window : ZebE2eX11::windowsOfProcess(pid)) {
        const QRect r = ZebE2eX11::geometry(window);
        if (ZebE2eX11::mapState(window) == 2 && r.width() * r.height() > bestArea) {
            best = window;
            bestArea = r.width() * r.height();
        }
    }
    return best;
}

// The home page's documents (not folders), as [url, name], read by the page itself.
QList<QPair<QString, QString>> documentsOf(ZebCdpPage& home) {
    QString error;
    const QJsonValue value = home.evaluate(
        QStringLiteral(
            "fetch('/api/v1/files?groupid=3&parentid=0').then(r => r.json()).then(j => JSON.stringify("
            "j.data.items.filter(i => i.ftype === 'file' && i.url).map(i => [i.url, i.fname])))"),
        &error);
    QList<QPair<QString, QString>> docs;
    for (const QJsonValue& item : QJsonDocument::fromJson(value.toString().toUtf8()).array())
        docs.append({item.toArray().at(0).toString(), item.toArray().at(1).toString()});
    return docs;
}

/**
 * One sample of the client: a fresh home, a sign-in on its login window, the main window
 * made wide enough for every tab, then kTabs documents opened through the home page's own
 * bridge call, one after another, each looked at. The memory once it has settled; the pages'
 * addresses in urls.
 */
bool sampleClient(ZebE2eService& service, const QString& home, zebstartup::Memory* memory, QStringList* urls,
                  QString* why) {
    ZebE2eClient client(home, service.origin());
    if (!client.start())
        return fail(why, QStringLiteral("the client did not start"));
    const ZebCdpEndpoint debug(client.debugPort());
    if (!ZebE2eFlows::signInWithAccount(client.pid(), debug, kAccount, kPassword, why))
        return false;
    ZebCdpTarget homeTarget;
    ZebCdpPage homePage;
    if (!debug.waitForPage(ZebE2eFlows::isHomePage, &homeTarget, zebbench::kTimeoutMs) ||
        !homePage.open(homeTarget) || !ZebE2eFlows::waitForLoaded(homePage, zebbench::kTimeoutMs, why))
        return fail(why, QStringLiteral("no home page after the sign-in"));
    const quint32 window = mainWindowOf(client.pid());
    if (!window || QProcess::execute(QStringLiteral("xdotool"),
                                     {QStringLiteral("windowsize"), QString::number(window),
                                      QString::number(kWindowWidth), QString::number(kWindowHeight)}) != 0)
        return fail(why, QStringLiteral("the main window could not be sized"));
    const auto docs = documentsOf(homePage);
    if (docs.isEmpty())
        return fail(why, QStringLiteral("the home page lists no documents"));
    urls->clear();
    for (int i = 0; i < kTabs; ++i) {
        const auto& [url, name] = docs.at(i % docs.size());
        const QString tabUrl = url + QStringLiteral("&tab=%1").arg(i);
        QString error;
        homePage.evaluate(QStringLiteral("Zeb.call('openFile', {url: %1, fileName: %2})")
                              .arg(jsString(tabUrl), jsString(name)),
                          &error);
        ZebCdpTarget tab;
        ZebCdpPage page;
        if (!debug.waitForPageUrl(QStringLiteral("&tab=%1").arg(i), &tab, zebbench::kTimeoutMs) ||
            !page.open(tab) || !ZebE2eFlows::waitForLoaded(page, zebbench::kTimeoutMs, why))
            return fail(why,
                        QStringLiteral("document %1 (%2) did not open in a tab %3").arg(i).arg(name, error));
        urls->append(tabUrl);
        QTest::qWait(kLookMs);
    }
    QTest::qWait(kSettleMs);
    *memory = zebstartup::treeMemory(client.pid());
    zebstartup::closeClient(client);
    return true;
}

/** One sample of the bare program: the same pages in views of a window of the client's size. */
bool sampleBare(ZebE2eService& service, const QString& home, const QStringList& urls,
                zebstartup::Memory* memory, QString* why) {
    const QString sid = zebstartup::sessionFor(service, kAccount, kPassword);
    if (sid.isEmpty())
        return fail(why, QStringLiteral("no session for the bare program"));
    ZebE2eClient::makeHome(home);
    const QRect view(0, kStripHeight, kWindowWidth, kWindowHeight - kStripHeight);
    QStringList args = zebstartup::bareArguments(urls.first(), QSize(kWindowWidth, kWindowHeight), view);
    args.removeFirst();
    args = QStringList{QStringLiteral("--tabs")} + urls + args +
           QStringList{QStringLiteral("--cookie"), QStringLiteral("zeb_sid=") + sid};
    zebstartup::Run run(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_page"), args,
                        ZebE2eClient::homeEnvironment(home));
    QString output;
    const bool shown = run.started() && zebbench::waitFor(
                                            [&] {
                                                output += run.output();
                                                return output.contains(QLatin1String("all pages shown"));
                                            },
                                            20);
    if (!shown)
        return fail(why, QStringLiteral("the bare program did not show its pages: ") + output);
    QTest::qWait(kSettleMs);
    *memory = zebstartup::treeMemory(run.pid());
    return true;
}

void printSamples(const char* label, const char* figure, const std::vector<double>& mib) {
    std::printf("%s %s:", label, figure);
    for (double v : mib)
        std::printf(" %.1f", v);
    std::printf(" MiB, median %.1f\n", zebstartup::median(mib));
}

} // namespace

int main(int argc, char** argv) {
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    zebstartup::adoptOrphans();
    const int samples = zebstartup::runsRequested(argc, argv, 3);

    QTemporaryDir dir;
    ZebE2eService service;
    if (!dir.isValid() || !service.start(dir.filePath(QStringLiteral("service")))) {
        std::fprintf(stderr, "bench_tabs: the service did not start: %s\n", qPrintable(service.error()));
        return 1;
    }
    std::vector<double> clientPss, clientPrivate, clientOwn, barePss, barePrivate, bareOwn;
    const auto mib = [](qint64 kib) { return kib / 1024.0; };
    for (int i = 0; i < samples; ++i) {
        QString why;
        zebstartup::Memory client, bare;
        QStringList urls;
        if (!sampleClient(service, dir.filePath(QStringLiteral("client%1").arg(i)), &client, &urls, &why)) {
            std::fprintf(stderr, "bench_tabs: client sample %d: %s\n", i, qPrintable(why));
            return 1;
        }
        zebstartup::settleAfterRun(false);
        if (!sampleBare(service, dir.filePath(QStringLiteral("bare%1").arg(i)), urls, &bare, &why)) {
            std::fprintf(stderr, "bench_tabs: bare sample %d: %s\n", i, qPrintable(why));
            return 1;
        }
        zebstartup::settleAfterRun(false);
        clientPss.push_back(mib(client.pssKiB));
        clientPrivate.push_back(mib(client.privateKiB));
        barePss.push_back(mib(bare.pssKiB));
        barePrivate.push_back(mib(bare.privateKiB));
        clientOwn.push_back(mib(client.ownPssKiB));
        bareOwn.push_back(mib(bare.ownPssKiB));
    }
    std::printf("%d document tabs, process trees:\n", kTabs);
    printSamples("client  ", "PSS         ", clientPss);
    printSamples("baseline", "PSS         ", barePss);
    printSamples("client  ", "private memory", clientPrivate);
    printSamples("baseline", "private memory", barePrivate);
    printSamples("client  ", "own process ", clientOwn);
    printSamples("baseline", "own process ", bareOwn);
    std::printf("private-part ratio %.3f\n",
                zebstartup::median(clientPrivate) / zebstartup::median(barePrivate));
    zebbench::printRatio(zebstartup::median(clientPss) / zebstartup::median(barePss));
    return 0;
}
