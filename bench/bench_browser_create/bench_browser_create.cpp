// Browser creation to the first load end through the runtime's API, against a bare
// QWebEngineView loading the same page, in alternating runs.

#include "cef_app.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "zebbench.h"
#include "zebtesthttpserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>

namespace {

constexpr int kRuns = 15;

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

    if (!zebbench::startRuntime(argc, argv, nullptr, "bench_browser_create"))
        return 1;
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
        if (!zebbench::waitFor([&]() { return client->loaded; }, 1))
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
        if (!zebbench::waitFor([&]() { return loaded; }, 1))
            return 1;
        const double baseMs = timer.nsecsElapsed() / 1e6;
        delete view;
        if (run == 0)
            continue; // warm-up
        ours.push_back(oursMs);
        base.push_back(baseMs);
    }
    std::printf("bench_browser_create: %d runs each, creation to first load end\n", kRuns);
    zebbench::printPercentiles("runtime     ", ours, 2);
    zebbench::printPercentiles("bare view   ", base, 2);
    CefShutdown();
    zebbench::printRatio(zebbench::medianRatio(ours, base));
    return 0;
}
