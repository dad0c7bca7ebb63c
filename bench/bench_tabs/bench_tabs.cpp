// Memory of 20 document tabs of the client (its main window, tabs and browsers of the
// runtime) against a bare program with 20 QWebEngineViews showing the same pages, measured
// as the proportional set size of each program's process tree (the program and the engine
// processes it starts), in the same run. Both run as child processes of this one, each
// stopping at the points where it is measured. Both open their pages one at a time and keep
// each in front until it has been drawn, as a user opening tabs would see them (a program
// that loads all its views at once draws only the last one and holds far less).
//
//   bench_tabs                  the benchmark (starts the service and both programs); run it on
//                               the X display the client is made for (xcb under Xvfb): the
//                               offscreen platform gives every native window a buffer of its own
//                               and so measures something the client never does
//   bench_tabs --client SID URL...   20 tabs in the client's main window
//   bench_tabs --bare SID URL...     20 bare views

#include "dkcefloader.h"
#include "dkmainbrowser.h"
#include "dkmultiwindowsmanager.h"
#include "dkpreferences.h"
#include "dktestservice.h"
#include "dkwebviewtab.h"
#include "icef.h"
#include "icefzebcloud.h"
#include "zebbench.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QNetworkCookie>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kTabs = 20;
constexpr int kChurn = 100;
constexpr int kSettleMs = 3000;
constexpr int kLookMs = 1500;
constexpr int kWindowWidth = 1900;
constexpr int kWindowHeight = 900;
constexpr int kStripHeight = 44;

// ---- the measuring side

/** Proportional set size in KiB of one process (0 when it is gone). */
qint64 processPssKiB(qint64 pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

/** Proportional set size in KiB of pid and every process below it. */
qint64 treePssKiB(qint64 root) {
    QMap<qint64, qint64> parents;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        bool ok = false;
        const qint64 pid = it.next().section(u'/', -1).toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold spaces, so read after the last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields.at(1).toLongLong());
    }
    QList<qint64> tree{root};
    for (int i = 0; i < tree.size(); ++i) {
        for (auto p = parents.cbegin(); p != parents.cend(); ++p) {
            if (p.value() == tree.at(i))
                tree.append(p.key());
        }
    }
    qint64 total = 0;
    for (qint64 pid : tree)
        total += processPssKiB(pid);
    return total;
}

/** A child program that stops at each "measure <label>" line until told to go on. */
class Child {
public:
    bool start(const QStringList& args) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), args);
        return m_process.waitForStarted(30000);
    }
    /** Waits for the next point; its label, or empty when the child ended or took too long. */
    QString nextPoint() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 600000) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("measure ")))
                    return line.mid(8);
            }
            if (m_process.state() != QProcess::Running)
                return {};
            m_process.waitForReadyRead(1000);
        }
        return {};
    }
    qint64 pss() const { return treePssKiB(m_process.processId()); }
    /** The program's own process, without the engine processes it started. */
    qint64 ownPss() const { return processPssKiB(m_process.processId()); }
    void proceed() { m_process.write("go\n"); }
    void finish() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

QString sessionFor(DkTestService& service) {
    const QString ssid = service.ssidFor(1, QStringLiteral("qq-zhang"));
    const DkTestReply session = service.call("POST", QStringLiteral("/api/v1/session/ssid"),
                                             QJsonObject{{QStringLiteral("ssid"), ssid}});
    return session.data.value(QLatin1String("sessionId")).toString();
}

int runBench() {
    DkTestService service;
    QString why;
    if (!service.start(why)) {
        std::fprintf(stderr, "bench_tabs: %s\n", qPrintable(why));
        return 1;
    }
    // Children get a home of their own (preferences, caches) and the service's settings.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bench-bus");
    if (!service.useAsClientSettings(home.filePath(QStringLiteral("zebdocs.ini"))))
        return 1;
    const QString sid = sessionFor(service);
    if (sid.isEmpty()) {
        std::fprintf(stderr, "bench_tabs: no session\n");
        return 1;
    }
    QStringList urls;
    const DkTestReply files =
        service.call("GET", QStringLiteral("/api/v1/files?groupid=1&parentid=0"), {}, sid);
    QStringList docs;
    for (const QJsonValue& value : files.data.value(QLatin1String("items")).toArray()) {
        const QString url = value.toObject().value(QLatin1String("url")).toString();
        if (!url.isEmpty())
            docs.append(url);
    }
    if (docs.isEmpty())
        return 1;
    for (int i = 0; i < kTabs; ++i)
        urls.append(docs.at(i % docs.size()) + QStringLiteral("&tab=%1").arg(i));

    // What the runtime sets up for itself, so that both run the same engine.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-background-networking --disable-component-update "
                                          "--no-first-run --no-default-browser-check --disable-sync");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    Child bare;
    if (!bare.start(QStringList{QStringLiteral("--bare"), sid} + urls) ||
        bare.nextPoint() != QLatin1String("open"))
        return 1;
    const qint64 bareKiB = bare.pss();
    const qint64 bareOwnKiB = bare.ownPss();
    bare.proceed();
    qint64 bareChurnedKiB = 0;
    if (bare.nextPoint() == QLatin1String("churned")) {
        bareChurnedKiB = bare.pss();
        bare.proceed();
    }
    bare.finish();

    Child client;
    if (!client.start(QStringList{QStringLiteral("--client"), sid} + urls))
        return 1;
    QMap<QString, qint64> figures;
    QMap<QString, qint64> own;
    for (;;) {
        const QString point = client.nextPoint();
        if (point.isEmpty())
            break;
        figures.insert(point, client.pss());
        own.insert(point, client.ownPss());
        client.proceed();
    }
    client.finish();
    if (!figures.contains(QStringLiteral("open")) || !figures.contains(QStringLiteral("churned"))) {
        std::fprintf(stderr, "bench_tabs: the client stopped early\n");
        return 1;
    }
    auto mib = [](qint64 kib) { return kib / 1024.0; };
    const qint64 open = figures.value(QStringLiteral("open"));
    std::printf("bare views, %d pages:           %8.1f MiB  (its own process %.1f MiB)\n", kTabs,
                mib(bareKiB), mib(bareOwnKiB));
    std::printf("bare views after opening and closing %d more: %8.1f MiB\n", kChurn, mib(bareChurnedKiB));
    std::printf("client, %d document tabs:       %8.1f MiB  (its own process %.1f MiB)\n", kTabs, mib(open),
                mib(own.value(QStringLiteral("open"))));
    std::printf("after opening and closing %d:  %8.1f MiB  (%.3f of the start)\n", kChurn,
                mib(figures.value(QStringLiteral("churned"))),
                double(figures.value(QStringLiteral("churned"))) / open);
    if (figures.contains(QStringLiteral("frozen")))
        std::printf("%d tabs frozen:                 %8.1f MiB  ratio %.3f\n", kTabs - 1,
                    mib(figures.value(QStringLiteral("frozen"))),
                    double(figures.value(QStringLiteral("frozen"))) / bareKiB);
    if (figures.contains(QStringLiteral("discarded")))
        std::printf("%d tabs discarded:              %8.1f MiB  ratio %.3f\n", kTabs - 1,
                    mib(figures.value(QStringLiteral("discarded"))),
                    double(figures.value(QStringLiteral("discarded"))) / bareKiB);
    zebbench::printRatio(double(open) / bareKiB);
    return 0;
}

// ---- the measured programs

/** Stops here until the bench has measured. */
void point(const char* label) {
    std::printf("measure %s\n", label);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

void waitMs(int ms) {
    QElapsedTimer timer;
    timer.start();
    zebbench::waitFor([&] { return timer.elapsed() >= ms; }, 20);
}

void settle() {
    waitMs(kSettleMs);
}

/** The page just loaded stays in front for a moment, as a user would look at it: long
 *  enough for it to be drawn, so that both programs hold every page they have shown. */
void look() {
    waitMs(kLookMs);
}

int runBare(const QString& sid, const QStringList& urls) {
    QWebEngineProfile profile;
    QNetworkCookie cookie("zeb_sid", sid.toUtf8());
    cookie.setPath(QStringLiteral("/"));
    const QUrl origin(urls.first());
    profile.cookieStore()->setCookie(cookie, origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery));
    // The client's window and page sizes.
    QWidget window;
    window.resize(kWindowWidth, kWindowHeight);
    auto* stack = new QStackedWidget(&window);
    stack->setGeometry(0, kStripHeight, kWindowWidth, kWindowHeight - kStripHeight);
    window.show();
    int loaded = 0;
    for (const QString& url : urls) {
        auto* view = new QWebEngineView;
        view->setPage(new QWebEnginePage(&profile, view));
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&loaded](bool) { ++loaded; });
        stack->addWidget(view);
        stack->setCurrentWidget(view);
        const int before = loaded;
        view->load(QUrl(url));
        if (!zebbench::waitFor([&] { return loaded > before; }, 20))
            return 1;
        look();
    }
    settle();
    point("open");
    for (int i = 0; i < kChurn; ++i) {
        auto* view = new QWebEngineView;
        view->setPage(new QWebEnginePage(&profile, view));
        bool done = false;
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&done](bool) { done = true; });
        stack->addWidget(view);
        stack->setCurrentWidget(view);
        view->load(QUrl(urls.at(i % urls.size()) + QStringLiteral("&churn=%1").arg(i)));
        if (!zebbench::waitFor([&] { return done; }, 20))
            return 1;
        delete view;
    }
    settle();
    point("churned");
    return 0;
}

int runClient(const QString& sid, const QStringList& urls) {
    if (DkCefLoader::instance().init() != -1)
        return 1;
    DkCefLoader::instance().cef()->setSessionCookie(sid);
    DkAllCommon::setPreference("tabFreezeSeconds", "0");
    DkMainBrowser window;
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    manager->setMultiWindows(&window);
    window.showMainWindow(QRect(0, 0, 3840, 2160));
    window.resize(kWindowWidth, kWindowHeight); // room for every tab in the strip
    QList<DkWebviewTab*> tabs;
    auto open = [&](const QString& url) -> DkWebviewTab* {
        auto* tab = new DkWebviewTab(nullptr, url, 2, QStringLiteral("doc"), TabWord, nullptr);
        if (!manager->addTab(tab))
            return nullptr;
        tab->loadPage();
        manager->activateTab(tab);
        if (!zebbench::waitFor([&] { return !tab->isLoading(); }, 20))
            return nullptr;
        return tab;
    };
    auto openAndLook = [&](const QString& url) -> DkWebviewTab* {
        DkWebviewTab* tab = open(url);
        if (tab)
            look();
        return tab;
    };
    for (const QString& url : urls) {
        DkWebviewTab* tab = openAndLook(url);
        if (!tab)
            return 1;
        tabs.append(tab);
    }
    settle();
    point("open");

    for (int i = 0; i < kChurn; ++i) {
        DkWebviewTab* tab = open(urls.at(i % urls.size()) + QStringLiteral("&churn=%1").arg(i));
        if (!tab)
            return 1;
        manager->closeTab(tab);
    }
    manager->activateTab(tabs.last());
    settle();
    point("churned");

    // Every tab but the current one has been in the background long enough.
    DkAllCommon::setPreference("tabFreezeSeconds", "1");
    settle();
    for (DkWebviewTab* tab : tabs)
        tab->saveMemory();
    settle();
    point("frozen");

    // Memory short: a system folder whose meminfo says so.
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("proc"));
    QFile meminfo(root.filePath(QStringLiteral("proc/meminfo")));
    if (meminfo.open(QIODevice::WriteOnly))
        meminfo.write("MemTotal: 16000000 kB\nMemAvailable: 100000 kB\n");
    meminfo.close();
    DkWebviewTab::setSystemRoot(root.path());
    for (DkWebviewTab* tab : tabs)
        tab->saveMemory();
    settle();
    point("discarded");
    manager->setMultiWindows(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 3 && args.at(1) == QLatin1String("--bare"))
        return runBare(args.at(2), args.mid(3));
    if (args.size() > 3 && args.at(1) == QLatin1String("--client")) {
        const int result = runClient(args.at(2), args.mid(3));
        DkCefLoader::instance().uninit();
        return result;
    }
    return runBench();
}
