// Browser creation to the first load end through the runtime's API, against a bare
// QWebEngineView loading the same page, in alternating runs.

#include "cef_app.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "cef_runtime_loader.h"
#include "zebtesthttpserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRuns = 15;
constexpr int kTimeoutMs = 60000;

bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > kTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

class LoadClient final : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override {
        if (frame->IsMain())
            loaded = true;
    }
    CefRefPtr<CefBrowser> browser;
    bool loaded = false;
    bool closed = false;
    IMPLEMENT_REFCOUNTING(LoadClient);
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ZebTestHttpServer server;
    if (!server.start())
        return 1;
    server.routeHtml("/page", "<html><head><title>bench</title></head><body><h1>bench page</h1>"
                              "<p>Some text to lay out.</p></body></html>");
    const QString url = server.url("/page");

    cefwrapper::setRuntimePath(
        (QCoreApplication::applicationDirPath() + "/3rdparty/cef/libcef.so").toStdString());
    CefMainArgs args(argc, argv);
    if (CefExecuteProcess(args, nullptr, nullptr) >= 0)
        return 1;
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    if (!CefInitialize(args, settings, nullptr, nullptr)) {
        std::fprintf(stderr, "bench_browser_create: the browser runtime did not start\n");
        return 1;
    }
    QWidget host;
    host.resize(800, 600);
    host.show();
    QWebEngineProfile baselineProfile; // in memory, as the runtime's without a cache path

    std::vector<double> ours;
    std::vector<double> base;
    QElapsedTimer timer;
    for (int run = 0; run <= kRuns; ++run) {
        CefRefPtr<LoadClient> client = new LoadClient;
        CefWindowInfo info;
        info.SetAsChild(static_cast<CefWindowHandle>(host.winId()), CefRect(0, 0, 800, 600));
        timer.start();
        CefBrowserHost::CreateBrowser(info, client.get(), url.toStdString(), CefBrowserSettings(), nullptr);
        if (!waitFor([&]() { return client->loaded; }))
            return 1;
        const double oursMs = timer.nsecsElapsed() / 1e6;
        client->browser->GetHost()->CloseBrowser(true);

        timer.start();
        auto* view = new QWebEngineView(&host);
        auto* page = new QWebEnginePage(&baselineProfile, view);
        view->setPage(page);
        view->setGeometry(0, 0, 800, 600);
        bool loaded = false;
        QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        view->show();
        page->load(QUrl(url));
        if (!waitFor([&]() { return loaded; }))
            return 1;
        const double baseMs = timer.nsecsElapsed() / 1e6;
        delete view;
        if (run == 0)
            continue; // warm-up
        ours.push_back(oursMs);
        base.push_back(baseMs);
    }
    std::printf("bench_browser_create: %d runs each, creation to first load end\n", kRuns);
    std::printf("runtime     p50 %.2f ms  p99 %.2f ms\n", percentile(ours, 0.5), percentile(ours, 0.99));
    std::printf("bare view   p50 %.2f ms  p99 %.2f ms\n", percentile(base, 0.5), percentile(base, 0.99));
    CefShutdown();
    std::printf("ratio %.3f\n",
                percentile(base, 0.5) > 0 ? percentile(ours, 0.5) / percentile(base, 0.5) : 0.0);
    return 0;
}
