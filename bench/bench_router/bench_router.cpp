// Message-router round trip (page query -> OnQuery -> callback -> page) against a raw
// web channel round trip (page call -> native slot -> return value -> page), both
// timed inside the page with performance.now(), in alternating rounds.

#include "cef_app.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "wrapper/cef_message_router.h"
#include "zebbench.h"
#include "zebtesthttpserver.h"

#include <QApplication>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>

namespace {

// Runs the same timing loop in two pages that sit side by side in one window, one calling through
// cefQuery and the other through a QWebChannel object. main() starts a round by injecting script,
// then waits until the page has sent its timings back over the channel under test, into
// RouterClient::result or Echo::result. Both strings are cleared before a round, because a
// non-empty value is the sign that it has finished. The collected times end up as percentiles and
// one ratio of medians.
constexpr int kRounds = 6;
// Handed to the page's loop as its count: six counted rounds ask for 1200 calls per side, after
// 200 for warming up.
constexpr int kCallsPerRound = 200;

class RouterClient final : public CefClient,
                           public CefLifeSpanHandler,
                           public CefMessageRouterBrowserSide::Handler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    // Brings the page's queries to the router. Until OnAfterCreated() has made one, messages are
    // reported as not handled.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                  CefRefPtr<CefProcessMessage> message) override {
        return router && router->OnProcessMessageReceived(browser, source, message);
    }
    void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
        browser = b;
        // Uses the default configuration, as RendererApp does. The two sides must agree on it, or
        // the queries of one would not be understood by the other.
        router = CefMessageRouterBrowserSide::Create(CefMessageRouterConfig());
        router->AddHandler(this, false);
    }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { browser = nullptr; }
    bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64, const CefString& request, bool,
                 CefRefPtr<Callback> callback) override {
        // Two kinds of request share this handler. "result:[0.12]" loses its seven-character
        // prefix, is kept for main() and gets an empty answer; other text is echoed, the same work
        // as Echo::echo(). Returning true tells the router that the query is taken.
        const QString text = QString::fromStdU16String(request.ToString16());
        if (text.startsWith(QLatin1String("result:"))) {
            result = text.mid(7);
            callback->Success("");
            return true;
        }
        callback->Success(request);
        return true;
    }

    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefMessageRouterBrowserSide> router;
    QString result;
    IMPLEMENT_REFCOUNTING(RouterClient);
};

class RendererApp final : public CefApp, public CefRenderProcessHandler {
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    void OnContextCreated(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                          CefRefPtr<CefV8Context> c) override {
        // Made on the first context and then shared by later ones. Passing the context on is what
        // gives the page its cefQuery function.
        if (!m_router)
            m_router = CefMessageRouterRendererSide::Create(CefMessageRouterConfig());
        m_router->OnContextCreated(b, f, c);
    }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> b, CefProcessId p,
                                  CefRefPtr<CefProcessMessage> m) override {
        // The browser side's answers arrive here; without this forwarding onSuccess would not run
        // and the page's loop would stall.
        return m_router && m_router->OnProcessMessageReceived(b, p, m);
    }

private:
    CefRefPtr<CefMessageRouterRendererSide> m_router;
    IMPLEMENT_REFCOUNTING(RendererApp);
};

/** The baseline's native end: echoes the text back as the call's return value. */
class Echo final : public QObject {
    Q_OBJECT
public:
    QString result;
public slots:
    QString echo(const QString& text) { return text; }
    void report(const QString& json) { result = json; }
};

} // namespace

using zebbench::parseTimes;
using zebbench::waitFor;

int main(int argc, char** argv) {
    // Qt WebEngine needs this attribute set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ZebTestHttpServer server;
    if (!server.start())
        return 1;
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!library.open(QIODevice::ReadOnly))
        return 1;
    server.route("/router", zebbench::isolatedPage(QByteArray("<html><body><script>") + zebbench::kPageLoop +
                                                   "</script></body></html>"));
    // The library comes inline ahead of the loop, so QWebChannel is already defined when main()
    // connects the page later.
    server.route("/channel",
                 zebbench::isolatedPage("<html><body><script>" + library.readAll() + "</script><script>" +
                                        zebbench::kPageLoop + "</script></body></html>"));

    CefRefPtr<RendererApp> cefApp = new RendererApp;
    if (!zebbench::startRuntime(argc, argv, cefApp.get(), "bench_router"))
        return 1;

    QWidget host;
    host.resize(400, 300);
    host.show();

    // Our router.
    CefRefPtr<RouterClient> client = new RouterClient;
    CefWindowInfo info;
    // winId() gives the host a native window to be the parent. The router's page takes the left
    // 200 pixels and the baseline the right 200.
    info.SetAsChild(static_cast<CefWindowHandle>(host.winId()), CefRect(0, 0, 200, 300));
    CefBrowserHost::CreateBrowser(info, client.get(), server.url("/router").toStdString(),
                                  CefBrowserSettings(), nullptr);
    // The browser is null until OnAfterCreated(), and not loading could also mean not yet begun,
    // hence the additional check for a document.
    if (!waitFor([&]() {
            return client->browser && !client->browser->IsLoading() && client->browser->HasDocument();
        }))
        return 1;

    // The baseline: a web channel in the page's own world, as an application would set it up.
    QWebEngineProfile baselineProfile;
    auto* baseline = new QWebEngineView(&host);
    baseline->setGeometry(200, 0, 200, 300);
    // The view owns the page, so deleting the view at the end also removes the page before its
    // profile, which lives on main()'s stack.
    auto* page = new QWebEnginePage(&baselineProfile, baseline);
    baseline->setPage(page);
    QWebChannel channel;
    Echo echo;
    channel.registerObject(QStringLiteral("echo"), &echo);
    page->setWebChannel(&channel);
    // A failed load leaves this false, so the wait below runs out and the program ends with 1.
    bool baselineLoaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { baselineLoaded = ok; });
    page->load(QUrl(server.url("/channel")));
    baseline->show();
    if (!waitFor([&]() { return baselineLoaded; }))
        return 1;
    // The channel's handshake is asynchronous: echoObj appears only once the callback has run, so
    // the code below polls for it.
    page->runJavaScript(QStringLiteral(
        "new QWebChannel(qt.webChannelTransport, function(ch) { window.echoObj = ch.objects.echo; });"));
    // Each probe is itself asynchronous, so the condition waits for its answer before judging it.
    if (!waitFor([&]() {
            bool ready = false;
            bool answered = false;
            page->runJavaScript(QStringLiteral("!!window.echoObj"), [&](const QVariant& v) {
                ready = v.toBool();
                answered = true;
            });
            waitFor([&]() { return answered; });
            return ready;
        }))
        return 1;

    // Both scripts give the loop the same three things: a call to time, the count, and a function
    // that reports the times.
    const QString routerRound =
        QStringLiteral("zebBench(function(text, done) { cefQuery({request: text, onSuccess: done}); }, %1,"
                       " function(t) { cefQuery({request: 'result:' + JSON.stringify(t)}); });")
            .arg(kCallsPerRound);
    const QString channelRound =
        QStringLiteral("zebBench(function(text, done) { echoObj.echo(text, done); }, %1,"
                       " function(t) { echoObj.report(JSON.stringify(t)); });")
            .arg(kCallsPerRound);

    std::vector<double> ours;
    std::vector<double> base;
    // Seven passes for kRounds = 6, as round 0 only warms up both paths and is left out of the
    // figures.
    for (int round = 0; round <= kRounds; ++round) {
        client->result.clear();
        client->browser->GetMainFrame()->ExecuteJavaScript(routerRound.toStdU16String(), "", 0);
        if (!waitFor([&]() { return !client->result.isEmpty(); }))
            return 1;
        // The baseline starts after the router's round has reported, so the two do not compete
        // while being timed.
        echo.result.clear();
        page->runJavaScript(channelRound);
        if (!waitFor([&]() { return !echo.result.isEmpty(); }))
            return 1;
        if (round == 0)
            continue; // warm-up
        for (double t : parseTimes(client->result))
            ours.push_back(t);
        for (double t : parseTimes(echo.result))
            base.push_back(t);
    }

    bool isolated = false;
    bool answered = false;
    // Asked of the channel page only; without an answer the output names the coarse timer.
    page->runJavaScript(QStringLiteral("self.crossOriginIsolated"), [&](const QVariant& v) {
        isolated = v.toBool();
        answered = true;
    });
    waitFor([&]() { return answered; });
    std::printf("bench_router: %zu round trips each, page-timed (fine timer: %s)\n", ours.size(),
                isolated ? "yes" : "no, 0.1 ms steps");
    zebbench::printPercentiles("router      ", ours, 3);
    zebbench::printPercentiles("webchannel  ", base, 3);
    const double ratio = zebbench::medianRatio(ours, base);
    // Forced, so no unload prompt can hold up the close. Both pages are told to go before the
    // runtime is shut down.
    client->browser->GetHost()->CloseBrowser(true);
    delete baseline;
    CefShutdown();
    zebbench::printRatio(ratio);
    return 0;
}

#include "bench_router.moc"
