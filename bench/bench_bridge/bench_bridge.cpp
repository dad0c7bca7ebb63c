// The whole bridge round trip (page -> cefQuery -> DkHandler -> DkCefProxy signal ->
// host receiver -> callbackToJSRaw -> page function) against the raw message-router
// round trip (page -> cefQuery -> OnQuery -> callback Success -> page), both timed
// inside the page with performance.now(), in alternating rounds of the same run.

#include "cef_browser.h"
#include "cef_client.h"
#include "dkcefctrl.h"
#include "icefzebcloud.h"
#include "wrapper/cef_message_router.h"
#include "zebbench.h"
#include "zebtesthttpserver.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>

namespace {

constexpr int kRounds = 20;
constexpr int kCallsPerRound = 100;

// Bridge calls and answers on top of the timing loop.
const char kBridgeScript[] = R"JS(var pending = null;
function bridgeAnswer(text) { var p = pending; pending = null; p(); }
function bridgeCall(text, done) {
  pending = done;
  cefQuery({request: 'q(' + JSON.stringify({method: 'openFile', url: 'bench', fileName: text}) + ')'});
}
function startBridge(count) { zebBench(bridgeCall, Number(count), bridgeReport); }
function bridgeReport(t) {
  cefQuery({request: 'q(' + JSON.stringify({method: 'openFile', url: 'result', fileName: JSON.stringify(t)}) + ')'});
}
window.onload = function() {
  cefQuery({request: 'q(' + JSON.stringify({method: 'openFile', url: 'ready'}) + ')'});
};
)JS";

int fail(const char* step) {
    std::fprintf(stderr, "bench_bridge: no answer while waiting for %s\n", step);
    return 1;
}

// The baseline: a bare router handler that answers every query at once.
class RawClient final : public CefClient,
                        public CefLifeSpanHandler,
                        public CefMessageRouterBrowserSide::Handler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                  CefRefPtr<CefProcessMessage> message) override {
        return router && router->OnProcessMessageReceived(browser, source, message);
    }
    void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
        browser = b;
        router = CefMessageRouterBrowserSide::Create(CefMessageRouterConfig());
        router->AddHandler(this, false);
    }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { browser = nullptr; }
    bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int64, const CefString& request, bool,
                 CefRefPtr<Callback> callback) override {
        const QString text = QString::fromStdU16String(request.ToString16());
        if (text.startsWith(QLatin1String("result:")))
            result = text.mid(7);
        if (answerByScript && !text.startsWith(QLatin1String("result:")))
            frame->ExecuteJavaScript(CefString("bridgeAnswer('')"), frame->GetURL(), 0);
        else
            callback->Success(request);
        return true;
    }

    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefMessageRouterBrowserSide> router;
    QString result;
    /** Answers with script in the main frame, as the bridge does, instead of the router's reply. */
    bool answerByScript = false;
    IMPLEMENT_REFCOUNTING(RawClient);
};

// The host view of the bridge run: answers each request through callbackToJSRaw.
class Receiver final : public QObject {
    Q_OBJECT

public:
    DkCef::ICefZEBCloud* cloud = nullptr;
    QString result;
    bool created = false;
    bool ready = false;

public slots:
    void receBrowserCreated() { created = true; }
    void receOpenFile(const QString& fileId, const QString& fileName) {
        if (fileId == QLatin1String("result"))
            result = fileName;
        else if (fileId == QLatin1String("ready"))
            ready = true;
        else
            cloud->callbackToJSRaw(QStringLiteral("bridgeAnswer"), fileName, false);
    }
};

} // namespace

using zebbench::parseTimes;
using zebbench::waitFor;

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ZebTestHttpServer server;
    if (!server.start())
        return 1;
    const ZebTestHttpServer::Response page = zebbench::isolatedPage(
        QByteArray("<html><body><script>") + zebbench::kPageLoop + kBridgeScript + "</script></body></html>");
    server.route("/bridge", page);
    server.route("/raw", page);

    // The bench page is the service of this run.
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("zebdocs.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[service]\ndrive=" + server.url().toUtf8() + "\n");
    ini.close();
    qputenv("ZEBDOCS_CONFIG", ini.fileName().toUtf8());

    DkCef::ICef* cef = DkCef::DkCefCtrl::instance();
    if (cef->init() != -1 || !DkCef::DkCefCtrl::instance()->isInitialized()) {
        std::fprintf(stderr, "bench_bridge: the browser runtime did not start\n");
        return 1;
    }

    QWidget host;
    host.resize(400, 300);
    host.show();

    std::shared_ptr<DkCef::ICefZEBCloud> cloud = cef->createBrowser();
    Receiver receiver;
    receiver.cloud = cloud.get();
    cloud->connectReceiver(&receiver);
    cloud->setWindowInfo(QSize(200, 300), host.winId());
    cloud->loadUrl(server.url(QStringLiteral("/bridge")));
    if (!waitFor([&]() { return receiver.created; }))
        return fail("the bridge browser");

    CefRefPtr<RawClient> raw = new RawClient;
    CefWindowInfo info;
    info.SetAsChild(static_cast<CefWindowHandle>(host.winId()), CefRect(200, 0, 200, 300));
    CefBrowserHost::CreateBrowser(info, raw.get(), server.url(QStringLiteral("/raw")).toStdString(),
                                  CefBrowserSettings(), nullptr);
    if (!waitFor([&]() { return raw->browser && !raw->browser->IsLoading() && raw->browser->HasDocument(); }))
        return fail("the raw browser");
    // The bridge page is ready once its own first request has come through.
    if (!waitFor([&]() { return receiver.ready; }))
        return fail("the bridge page");

    const QString scriptRound =
        QStringLiteral("zebBench(function(text, done) { pending = done; cefQuery({request: text}); }, %1,"
                       " function(t) { cefQuery({request: 'result:' + JSON.stringify(t)}); });")
            .arg(kCallsPerRound);
    const QString rawRound =
        QStringLiteral("zebBench(function(text, done) { cefQuery({request: text, onSuccess: done}); }, %1,"
                       " function(t) { cefQuery({request: 'result:' + JSON.stringify(t)}); });")
            .arg(kCallsPerRound);

    std::vector<double> ours;
    std::vector<double> base;
    std::vector<double> script;
    for (int round = 0; round <= kRounds; ++round) {
        receiver.result.clear();
        // Started like any answer to the page, through the bridge's own script path.
        cloud->callbackToJSRaw(QStringLiteral("startBridge"), QString::number(kCallsPerRound), false);
        if (!waitFor([&]() { return !receiver.result.isEmpty(); }))
            return fail("a bridge round");
        raw->result.clear();
        raw->browser->GetMainFrame()->ExecuteJavaScript(rawRound.toStdU16String(), "", 0);
        if (!waitFor([&]() { return !raw->result.isEmpty(); }))
            return fail("a raw round");
        const QString rawTimes = raw->result;
        raw->result.clear();
        raw->answerByScript = true;
        raw->browser->GetMainFrame()->ExecuteJavaScript(scriptRound.toStdU16String(), "", 0);
        if (!waitFor([&]() { return !raw->result.isEmpty(); }))
            return fail("a script-answered round");
        raw->answerByScript = false;
        if (round == 0)
            continue; // warm-up
        for (double t : parseTimes(raw->result))
            script.push_back(t);
        raw->result = rawTimes;
        for (double t : parseTimes(receiver.result))
            ours.push_back(t);
        for (double t : parseTimes(raw->result))
            base.push_back(t);
    }

    std::printf("bench_bridge: %zu round trips each, page-timed, %d alternating rounds\n", ours.size(),
                kRounds);
    zebbench::printPercentiles("bridge (DkCefProxy -> receiver -> callbackToJSRaw)  ", ours, 3);
    zebbench::printPercentiles("raw router (OnQuery -> Success)                     ", base, 3);
    zebbench::printPercentiles("raw router answered by script (for reference)        ", script, 3);
    const double ratio = zebbench::medianRatio(ours, base);
    raw->browser->GetHost()->CloseBrowser(true);
    cloud.reset();
    cef->shutdown();
    zebbench::printRatio(ratio);
    return 0;
}

#include "bench_bridge.moc"
