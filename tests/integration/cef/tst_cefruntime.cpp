// The browser runtime in the real engine: each mapping of engine events to the
// client's callbacks, against pages served on the loopback address.

#include "cef_app.h"
#include "cef_browser.h"
#include "cef_cookie.h"
#include "cef_runtime_loader.h"
#include "cef_task.h"
#include "cefrecordingclient.h"
#include "zebtesthttpserver.h"
#include "zebtestwebengine.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>
#include <memory>

namespace {

// An upper limit in milliseconds for polled waits, not a delay: a wait ends as soon as its
// condition holds.
constexpr int kEngineTimeout = kZebEngineTimeoutMs;

// Both string types hold UTF-16 here, so the text passes through without a change of encoding; c()
// is the way back.
QString q(const CefString& s) {
    return QString::fromStdU16String(s.ToString16());
}

CefString c(const QString& s) {
    return CefString(s.toStdU16String());
}

// Wraps a function so that it can be posted to an engine thread. The engine's reference keeps the
// task alive, but not what the function captured by reference: a test must wait until the task has
// run before its locals go.
class FlagTask final : public CefTask {
public:
    explicit FlagTask(std::function<void()> fn)
        : m_fn(std::move(fn)) {}
    void Execute() override { m_fn(); }
    std::function<void()> m_fn;
    IMPLEMENT_REFCOUNTING(FlagTask);
};

// Keeps the outcome of a cookie write for a test to poll. The test holds a CefRefPtr of its own,
// so the object can still be read after the engine has let go of it.
class SetCookieDone final : public CefSetCookieCallback {
public:
    void OnComplete(bool success) override {
        done = true;
        ok = success;
    }
    // Tells "no answer yet" from "answered with failure"; ok means something only once this is
    // true.
    bool done = false;
    bool ok = false;
    IMPLEMENT_REFCOUNTING(SetCookieDone);
};

} // namespace

// One engine serves all the tests, as it is initialised once per process. Each test makes its own
// host widget and clients, and cleanup() closes them. QtTest runs the slots in the order of their
// declaration, so moving one changes what the shared server and cache have already seen.
class TestCefRuntime : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // First: a cookie set while no browser exists yet, as the host library does at start-up.
    void cookieSetBeforeLoadReachesServer();
    void browserIsChildOfHostWidget();
    void browserClosesWithItsHostWidget();
    void transitionTypes_data();
    void transitionTypes();
    void loadErrors_data();
    void loadErrors();
    void titleAndFavicon();
    void fullscreenEnterAndLeave();
    void hiddenPageFreezesDiscardsAndComesBack();
    void recommendedStateFollowsThePage();
    void dragEnterReportsFileNames_data();
    void dragEnterReportsFileNames();
    void keyUpEventsCarryWindowsCodes_data();
    void keyUpEventsCarryWindowsCodes();
    void contextMenuSuppressedWhenModelEmptied();
    void popupReportsUrlAndFrameName();
    void cancelledPopupNeverAppears();
    void allowedPopupIsAdoptedIntoAnotherWidget();
    void userAgentReachesServer();
    void queriesCarryTheRequestingFrame();
    void queryAnswersReachThePage();
    void subframeGetsItsOwnAnswer();
    void persistentQueryAnsweredRepeatedlyFromAnotherThread();
    void cancelledQueryReachesHandler();
    void declinedQueryFailsInThePage();
    void devToolsOpenInNamedWindow();
    void postTaskRunsOnUiThread();

private:
    /** A browser of a new recording client in a new shown host widget, after its first load. */
    CefRefPtr<CefRecordingClient> openBrowser(const QString& url);
    // Returns once finished and failed main loads together reach count. The count runs over the
    // whole record, so clear the record first to wait for a new load.
    void waitForLoads(CefRecordingClient* client, int count);
    // The client's first browser, or null before one exists. browserWidget() dereferences it at
    // once and needs an open browser.
    CefRefPtr<CefBrowser> browserOf(CefRecordingClient* client) { return client->browsers.value(0); }
    // The browser's window handle is the id of a QWidget in this process, which lets a test find
    // that widget and treat it like any other. The result is null when no such widget exists.
    QWidget* browserWidget(CefRecordingClient* client) {
        return QWidget::find(static_cast<WId>(browserOf(client)->GetHost()->GetWindowHandle()));
    }

    ZebTestHttpServer m_server;
    CefRefPtr<CefTestApp> m_app;
    // Holds the engine's profile. As a member it outlives cleanupTestCase(), so the folder is
    // still there while the engine shuts down.
    QTemporaryDir m_cache;
    // Replaced by each test that opens a browser. Deleting it also closes the browser inside, as
    // browserClosesWithItsHostWidget() shows.
    std::unique_ptr<QWidget> m_host;
    // Made once and kept until after the shutdown, because pop-ups of every test are created
    // inside it.
    std::unique_ptr<QWidget> m_popupParent;
    // Every client whose browsers cleanup() has to close. A test that creates a client by hand
    // must append it here.
    QList<CefRefPtr<CefRecordingClient>> m_clients;
};

void TestCefRuntime::initTestCase() {
    QVERIFY(m_server.start());
    const QString runtime =
        QCoreApplication::applicationDirPath() + QStringLiteral("/3rdparty/cef/libcef.so");
    // The hook ignores the path it is offered and names the runtime beside the test binary. It has
    // to be set before the first engine call, since the runtime is loaded by the time
    // CefExecuteProcess() returns.
    cefwrapper::setLoadHook([runtime](const std::string&) { return runtime.toStdString(); });

    m_app = new CefTestApp;
    CefMainArgs args;
    // -1 says that this is the main browser process; a helper process would get its exit code here
    // instead.
    QCOMPARE(CefExecuteProcess(args, m_app.get(), nullptr), -1);
    QVERIFY2(cefwrapper::isRuntimeLoaded(), cefwrapper::loadError().c_str());
    QCOMPARE(QString::fromStdString(cefwrapper::loadedRuntimePath()), runtime);

    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    // userAgentReachesServer() compares this text byte for byte and the language by its prefix, so
    // a change here has to be made there too.
    CefString(&settings.user_agent) = "Mozilla/5.0 ZebCefTest Loft/1.5 (12070)";
    CefString(&settings.locale) = "zh-CN";
    CefString(&settings.accept_language_list) = "zh-CN";
    CefString(&settings.cache_path) = m_cache.path().toStdString();
    QVERIFY(CefInitialize(args, settings, m_app.get(), nullptr));
    QVERIFY(m_app->contextInitialized);
    // The engine's UI thread is the test's own thread. Callbacks on it therefore arrive while a
    // test waits with the event loop running, and a blocking wait here would hold them up.
    QVERIFY(CefCurrentlyOn(TID_UI));

    m_popupParent = std::make_unique<QWidget>();
    m_popupParent->setWindowTitle(QStringLiteral("Client_TempWindow"));
    // Asking for the id forces the native window into being, so that openBrowser() has a handle to
    // pass on.
    m_popupParent->winId(); // native, never shown
}

// Closes what the test left open, pop-ups included, and only then drops the clients and the host
// widget. Browsers that a test has already closed are no longer in the lists.
void TestCefRuntime::cleanup() {
    for (const CefRefPtr<CefRecordingClient>& client : m_clients) {
        // The loop walks a copy, because a forced close is reported at once and takes the browser
        // out of client->browsers, which would break an iteration over that list. The pop-up loop
        // below does the same.
        for (const CefRefPtr<CefBrowser>& browser : QList<CefRefPtr<CefBrowser>>(client->browsers))
            browser->GetHost()->CloseBrowser(true);
        // A pop-up's client is held by its opener's client and is not in m_clients, so its
        // browsers have to be closed through it.
        if (client->popupClient) {
            for (const CefRefPtr<CefBrowser>& browser :
                 QList<CefRefPtr<CefBrowser>>(client->popupClient->browsers))
                browser->GetHost()->CloseBrowser(true);
        }
    }
    m_clients.clear();
    m_host.reset();
}

// The engine goes first: the pop-up parent and the application object are released only when
// nothing can call into them any more.
void TestCefRuntime::cleanupTestCase() {
    CefShutdown();
    m_popupParent.reset();
    m_app = nullptr;
}

// Gives null when the engine refuses the browser or no main page finishes in time, so callers
// check the result with QVERIFY. A load error alone does not end the wait. A second call within a
// test deletes the first host widget and with it the first browser.
CefRefPtr<CefRecordingClient> TestCefRuntime::openBrowser(const QString& url) {
    m_host = std::make_unique<QWidget>();
    m_host->resize(640, 480);
    m_host->show();
    CefRefPtr<CefRecordingClient> client = new CefRecordingClient;
    client->popupParent = static_cast<CefWindowHandle>(m_popupParent->winId());
    m_clients.append(client);
    CefWindowInfo info;
    info.SetAsChild(static_cast<CefWindowHandle>(m_host->winId()), CefRect(0, 0, 640, 480));
    // True means only that the creation was accepted. The browser itself arrives later through the
    // client, hence the wait that follows.
    if (!CefBrowserHost::CreateBrowser(info, client.get(), c(url), CefBrowserSettings(), nullptr))
        return nullptr;
    if (!QTest::qWaitFor(
            [&]() { return !client->browsers.isEmpty() && !client->record.loadEndStatuses.isEmpty(); },
            kEngineTimeout)) {
        // The counts show how far the load came: no browsers means that creation never finished,
        // no request at the server that the page was never asked for, and a request without a load
        // end that the answer got stuck.
        qWarning() << "no load end for" << url << "within" << kEngineTimeout << "ms: browsers"
                   << client->browsers.size() << "navigations" << client->record.navigations.size()
                   << "load errors" << client->record.loadErrors.size() << "requests at the server"
                   << m_server.requestsFor(QUrl(url).path().toUtf8()).size();
        return nullptr;
    }
    return client;
}

void TestCefRuntime::waitForLoads(CefRecordingClient* client, int count) {
    // Both kinds are added up because a load may end either way: a 404 page counts as a finished
    // load, a refused connection as an error.
    QTRY_VERIFY_WITH_TIMEOUT(
        client->record.loadEndStatuses.size() + client->record.loadErrors.size() >= count, kEngineTimeout);
}

void TestCefRuntime::browserIsChildOfHostWidget() {
    m_server.routeHtml("/plain", "<html><head><title>plain</title></head><body>plain</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/plain"));
    QVERIFY(client);
    QWidget* widget = browserWidget(client.get());
    QVERIFY(widget);
    // The engine's window is a real child in Qt's widget tree, not just a native window placed
    // over the host, so it moves and dies with its parent.
    QCOMPARE(widget->parentWidget(), m_host.get());
    QCOMPARE(widget->geometry(), QRect(0, 0, 640, 480));
    QCOMPARE(q(browserOf(client.get())->GetMainFrame()->GetURL()), m_server.url("/plain"));
    QVERIFY(browserOf(client.get())->GetMainFrame()->IsMain());
    QCOMPARE(client->record.loadEndStatuses.first(), 200);
}

void TestCefRuntime::browserClosesWithItsHostWidget() {
    m_server.routeHtml("/plain", "<html><head><title>plain</title></head><body>plain</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/plain"));
    QVERIFY(client);
    CefRefPtr<CefBrowser> browser = browserOf(client.get());
    const CefWindowHandle handle = browser->GetHost()->GetWindowHandle();
    // The application object counts over all tests, so only the difference can be compared.
    const int destroyedBefore = m_app->browsersDestroyed;

    m_host.reset(); // the host deletes its widget without closing the browser
    // A plain compare without waiting: the close must have been reported by the time the widget's
    // deletion returns.
    QCOMPARE(client->record.browsersClosed, 1);
    QVERIFY(client->browsers.isEmpty());
    QCOMPARE(m_app->browsersDestroyed, destroyedBefore + 1);
    QVERIFY(!QWidget::find(static_cast<WId>(handle)));
    // What the host still holds of the closed browser is inert.
    browser->GetHost()->CloseBrowser(true);
    browser->GetMainFrame()->LoadURL(c(m_server.url("/plain")));
    // Still 1: closing an already closed browser does not report a second close.
    QCOMPARE(client->record.browsersClosed, 1);
}

void TestCefRuntime::hiddenPageFreezesDiscardsAndComesBack() {
    // The changing title makes the page's timers visible from outside: each run of the script that
    // the engine reports adds an entry to record.titles, and a frozen page adds none.
    m_server.routeHtml("/ticker", "<html><body><script>var n = 0;"
                                  "setInterval(function() { document.title = 'tick ' + (++n); }, 100);"
                                  "</script></body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/ticker"));
    QVERIFY(client);
    CefRefPtr<CefBrowserHost> host = browserOf(client.get())->GetHost();
    // Two titles prove that the timer runs before the test tries to stop it.
    QTRY_VERIFY_WITH_TIMEOUT(client->record.titles.size() >= 2, kEngineTimeout);

    // A page the user sees stays active.
    QVERIFY(!host->SetLifecycleState(LIFECYCLE_STATE_FROZEN));
    QCOMPARE(host->GetLifecycleState(), LIFECYCLE_STATE_ACTIVE);

    // Hiding comes first, since the engine has just refused to freeze the visible page.
    host->WasHidden(true);
    QVERIFY(host->SetLifecycleState(LIFECYCLE_STATE_FROZEN));
    QCOMPARE(host->GetLifecycleState(), LIFECYCLE_STATE_FROZEN);
    // The renderer hears of the freeze a moment later. A hidden page's timers still run
    // about once a second; a frozen page's never: a quiet window of 2.5 s shows it.
    bool quiet = false;
    // Each round compares the number of titles before and after its window. If late titles raise
    // it from 14 to 16, the round is not quiet and another follows; 16 before and 16 after ends
    // the loop. Six rounds allow 15 s in all.
    for (int attempt = 0; attempt < 6 && !quiet; ++attempt) {
        const int before = client->record.titles.size();
        QTest::qWait(2500);
        quiet = client->record.titles.size() == before;
    }
    QVERIFY(quiet);
    const int frozenAt = client->record.titles.size();

    // Thawing alone must start the timer again: the count has to pass the value taken while the
    // page was frozen.
    QVERIFY(host->SetLifecycleState(LIFECYCLE_STATE_ACTIVE));
    QTRY_VERIFY_WITH_TIMEOUT(client->record.titles.size() > frozenAt, kEngineTimeout);

    // Taken before the discard, so that the load after waking can be told from the first one.
    const int loadsBefore = client->record.loadEndStatuses.size();
    QVERIFY(host->SetLifecycleState(LIFECYCLE_STATE_DISCARDED));
    QCOMPARE(host->GetLifecycleState(), LIFECYCLE_STATE_DISCARDED);
    // Shown again, the discarded page wakes and loads its address again.
    host->WasHidden(false);
    QTRY_COMPARE_WITH_TIMEOUT(host->GetLifecycleState(), LIFECYCLE_STATE_ACTIVE, kEngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(client->record.loadEndStatuses.size() > loadsBefore, kEngineTimeout);
    QCOMPARE(q(browserOf(client.get())->GetMainFrame()->GetURL()), m_server.url("/ticker"));
    // The script's counter starts at 0 on every load. "tick 2" as the newest title therefore
    // belongs to a fresh run; the old page would have gone on from its old number.
    QTRY_VERIFY_WITH_TIMEOUT(client->record.titles.constLast() == "tick 2", kEngineTimeout);
}

// The engine's advice: a shown page must run; a hidden one may be frozen first, and only
// a frozen page (here one that would lose nothing) may be discarded.
void TestCefRuntime::recommendedStateFollowsThePage() {
    m_server.routeHtml("/advice", "<html><head><title>advice</title></head><body>advice</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/advice"));
    QVERIFY(client);
    CefRefPtr<CefBrowserHost> host = browserOf(client.get())->GetHost();
    QCOMPARE(host->GetRecommendedLifecycleState(), LIFECYCLE_STATE_ACTIVE);
    // The advice follows the state step by step: hiding turns it from active to frozen, and only
    // carrying that out turns it to discarded. It may change a little later than the state, hence
    // the polling.
    host->WasHidden(true);
    QTRY_COMPARE_WITH_TIMEOUT(host->GetRecommendedLifecycleState(), LIFECYCLE_STATE_FROZEN, kEngineTimeout);
    QVERIFY(host->SetLifecycleState(LIFECYCLE_STATE_FROZEN));
    QTRY_COMPARE_WITH_TIMEOUT(host->GetRecommendedLifecycleState(), LIFECYCLE_STATE_DISCARDED,
                              kEngineTimeout);
    // Showing the page is enough to bring the advice back, with no call to SetLifecycleState().
    host->WasHidden(false);
    QTRY_COMPARE_WITH_TIMEOUT(host->GetRecommendedLifecycleState(), LIFECYCLE_STATE_ACTIVE, kEngineTimeout);
}

void TestCefRuntime::transitionTypes_data() {
    QTest::addColumn<QString>("action"); // "script:<js>", "load:<path>" or "reload"
    QTest::addColumn<QString>("targetPath");
    QTest::addColumn<uint>("expected");

    // Each row does one thing to the loaded /start page and names the address whose navigation is
    // then examined, with the transition value expected for it.
    QTest::newRow("link click") << "script:document.getElementById('link').click();"
                                << "/target" << uint(TT_LINK);
    // This row and the next run the same script at different times. After the page has loaded it
    // counts as following a link; while the page is still loading it is also flagged as a client
    // redirect.
    QTest::newRow("script navigation after load") << "script:location.href = '/target';"
                                                  << "/target" << uint(TT_LINK);
    QTest::newRow("script navigation while loading (client redirect)")
        << "load:/autonav"
        << "/target" << uint(TT_LINK | TT_CLIENT_REDIRECT_FLAG);
    QTest::newRow("form submission") << "script:document.getElementById('form').submit();"
                                     << "/target" << uint(TT_FORM_SUBMIT);
    // The target is the start page itself, so the navigation of the first load must not be
    // mistaken for the reload.
    QTest::newRow("reload") << "reload"
                            << "/start" << uint(TT_RELOAD);
    QTest::newRow("typed (host loads a URL)") << "load:/target"
                                              << "/target" << uint(TT_EXPLICIT);
    // The page loaded is /redirect, but the record is looked up under /target, where the server
    // sends the engine; the redirect shows as a flag on the explicit load.
    QTest::newRow("server redirect") << "load:/redirect"
                                     << "/target" << uint(TT_EXPLICIT | TT_SERVER_REDIRECT_FLAG);
}

void TestCefRuntime::transitionTypes() {
    QFETCH(QString, action);
    QFETCH(QString, targetPath);
    QFETCH(uint, expected);
    m_server.routeHtml("/start",
                       "<html><body><a id='link' href='/target'>go</a>"
                       "<form id='form' action='/target' method='post'><input name='a' value='1'></form>"
                       "</body></html>");
    m_server.routeHtml("/target", "<html><body>target</body></html>");
    m_server.routeHtml("/autonav", "<html><head><script>location.href = '/target';</script></head></html>");
    ZebTestHttpServer::Response redirect;
    // A status of 302 with a Location header makes the engine itself go on to /target, with no
    // script involved.
    redirect.status = 302;
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("/target")));
    m_server.route("/redirect", redirect);
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/start"));
    QVERIFY(client);
    // Forgets the navigation to /start made by openBrowser(). In the reload row, whose target is
    // /start, that one would otherwise be found first and compared.
    client->record.navigations.clear();
    CefRefPtr<CefBrowser> browser = browserOf(client.get());
    // The prefix is cut off by its length: "script:" has 7 characters and "load:" has 5, so
    // "load:/redirect" leaves "/redirect".
    if (action.startsWith("script:"))
        browser->GetMainFrame()->ExecuteJavaScript(c(action.mid(7)), c(m_server.url("/start")), 0);
    else if (action.startsWith("load:"))
        browser->GetMainFrame()->LoadURL(c(m_server.url(action.mid(5))));
    else
        browser->Reload();
    const QString target = m_server.url(targetPath);
    // Looks for the target anywhere in the record, because other navigations may come before it,
    // such as the one to /autonav.
    auto found = [&]() {
        for (const CefRecord::Navigation& nav : client->record.navigations) {
            if (nav.url == target)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(found(), kEngineTimeout);
    // Compares the first navigation to the target and stops there; later ones to the same address
    // do not matter.
    for (const CefRecord::Navigation& nav : client->record.navigations) {
        if (nav.url != target)
            continue;
        QVERIFY(nav.isMain);
        // Printed in hexadecimal, where the flags in the high bits can be told from the basic type
        // in the low ones when the compare fails.
        QCOMPARE(QString::number(nav.transition, 16), QString::number(expected, 16));
        break;
    }
}

void TestCefRuntime::loadErrors_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("refused connection")
        << "refused" << int(ERR_CONNECTION_REFUSED) << "net::ERR_CONNECTION_REFUSED";
    QTest::newRow("aborted load") << "abort" << int(ERR_ABORTED) << "net::ERR_ABORTED";
    // A code of 0 marks the row in which no error may be reported.
    QTest::newRow("404 page is no error") << "404" << 0 << QString();
}

void TestCefRuntime::loadErrors() {
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, text);
    m_server.routeHtml("/plain", "<html><body>plain</body></html>");
    ZebTestHttpServer::Response held;
    // The server holds this answer back, so the load is still under way when the test stops it.
    held.hold = true;
    m_server.route("/hang", held);
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/plain"));
    QVERIFY(client);
    // Drops the 200 of the first page; otherwise waitForLoads() would be satisfied before the new
    // load had ended.
    client->record.loadEndStatuses.clear();
    CefRefPtr<CefBrowser> browser = browserOf(client.get());

    QString target;
    if (kind == "refused") {
        target = QStringLiteral("http://127.0.0.1:%1/x").arg(ZebTestHttpServer::closedPort());
        browser->GetMainFrame()->LoadURL(c(target));
    } else if (kind == "abort") {
        target = m_server.url("/hang");
        const int before = m_server.requestsFor("/hang").size();
        browser->GetMainFrame()->LoadURL(c(target));
        // The request must have reached the server before StopLoad(), so that the stop hits a
        // running load and not one that has yet to begin.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestsFor("/hang").size() > before, kEngineTimeout);
        browser->StopLoad();
    } else {
        // No route is set for this path, and the server answers it with a 404.
        target = m_server.url("/missing");
        browser->GetMainFrame()->LoadURL(c(target));
    }
    waitForLoads(client.get(), 1);
    // An error page from the server is still a page: the load ends normally with status 404 and
    // the error list stays empty.
    if (code == 0) {
        QVERIFY(client->record.loadErrors.isEmpty());
        QCOMPARE(client->record.loadEndStatuses, QList<int>{404});
        return;
    }
    QCOMPARE(client->record.loadErrors.size(), 1);
    QCOMPARE(client->record.loadErrors.first().code, code);
    QCOMPARE(client->record.loadErrors.first().text, text);
    // The error names the address that failed, not the page that was shown before.
    QCOMPARE(client->record.loadErrors.first().url, target);
}

void TestCefRuntime::titleAndFavicon() {
    ZebTestHttpServer::Response icon;
    icon.contentType = "image/png";
    icon.body = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    m_server.route("/icon.png", icon);
    m_server.routeHtml("/titled",
                       "<html><head><title>First title</title><link rel='icon' href='/icon.png'></head>"
                       "<body>x</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/titled"));
    QVERIFY(client);
    // The test looks through the whole list because the engine may report other titles before the
    // page's own.
    QTRY_VERIFY_WITH_TIMEOUT(client->record.titles.contains("First title"), kEngineTimeout);
    // The page gives a relative address, "/icon.png"; the client is told the full one.
    QTRY_VERIFY_WITH_TIMEOUT(client->record.iconUrls.contains(m_server.url("/icon.png")), kEngineTimeout);
    // A title changed by script after the load has to be reported just like the one in the page's
    // head.
    browserOf(client.get())->GetMainFrame()->ExecuteJavaScript("document.title = 'Second title';", "", 0);
    QTRY_VERIFY_WITH_TIMEOUT(client->record.titles.contains("Second title"), kEngineTimeout);
}

void TestCefRuntime::fullscreenEnterAndLeave() {
    m_server.routeHtml("/full",
                       "<html><body style='margin:0'>"
                       "<div id='d' style='width:100%;height:400px'"
                       " onclick='document.documentElement.requestFullscreen()'>click</div></body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/full"));
    QVERIFY(client);
    QWidget* widget = browserWidget(client.get());
    // Mouse and key events go to the focus proxy, the widget inside the browser's widget that
    // takes the input, and not to the container.
    QVERIFY(widget && widget->focusProxy());
    // Full screen needs a user gesture: a real click on the page.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            QTest::mouseClick(widget->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
            return !client->record.fullscreen.isEmpty();
        }(),
        kEngineTimeout);
    // From here on the record must read true, false, true, false: in by a click, out by the page,
    // in by a click, out by the host.
    QCOMPARE(client->record.fullscreen.first(), true);
    browserOf(client.get())->GetMainFrame()->ExecuteJavaScript("document.exitFullscreen();", "", 0);
    QTRY_COMPARE_WITH_TIMEOUT(client->record.fullscreen.size(), 2, kEngineTimeout);
    QCOMPARE(client->record.fullscreen.last(), false);

    // In again, and out by the host, as when the user leaves the tab.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            // Clicked again at every poll, since a click may come before the page is ready for it.
            // The point lies within the 400 pixel high element that asks for full screen.
            QTest::mouseClick(widget->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
            return client->record.fullscreen.size() == 3;
        }(),
        kEngineTimeout);
    browserOf(client.get())->GetHost()->ExitFullscreen(true);
    QTRY_COMPARE_WITH_TIMEOUT(client->record.fullscreen.size(), 4, kEngineTimeout);
    QCOMPARE(client->record.fullscreen.last(), false);
}

void TestCefRuntime::dragEnterReportsFileNames_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("text");

    // The names are out of alphabetical order on purpose: a sorted list would put "a-first.docx"
    // first and fail the compare.
    QTest::newRow("two files, in order") << QStringList{"b-second.txt", "a-first.docx"} << QString();
    QTest::newRow("plain text, no files") << QStringList{} << "just text";
}

void TestCefRuntime::dragEnterReportsFileNames() {
    QFETCH(QStringList, files);
    QFETCH(QString, text);
    m_server.routeHtml("/plain", "<html><body>plain</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/plain"));
    QVERIFY(client);
    QTemporaryDir dir;
    QList<QUrl> urls;
    QStringList paths;
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        QFile f(path);
        // Opening for writing creates the file, so that the addresses in the drag point to files
        // that exist.
        QVERIFY(f.open(QIODevice::WriteOnly));
        paths.append(path);
        urls.append(QUrl::fromLocalFile(path));
    }
    QMimeData mime;
    if (!urls.isEmpty())
        mime.setUrls(urls);
    if (!text.isEmpty())
        mime.setText(text);
    // The event is built by hand and sent straight to the browser's widget, so no real drag or
    // pointer is needed. It borrows the mime data, which must outlive the call.
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(browserWidget(client.get()), &event);
    // One report is expected for each drag, also when it carries text only; its list of files is
    // then empty.
    QCOMPARE(client->record.dragFiles.size(), 1);
    QCOMPARE(client->record.dragFiles.first(), paths);
}

void TestCefRuntime::keyUpEventsCarryWindowsCodes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("windowsCode");
    QTest::addColumn<uint>("flags");

    // The expected codes are Windows virtual key codes, which differ from Qt's key values: 0x09 is
    // Tab, 0x57 is the letter W.
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                    << 0x09 << uint(EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN);
    // Qt delivers Shift+Tab as a key of its own, Key_Backtab. It has to arrive as the same code
    // 0x09 with the same flags, or a shortcut would work with only one of the two forms.
    QTest::newRow("Ctrl+Shift+Tab as Backtab")
        << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0x09
        << uint(EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN);
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << 0x74 << uint(EVENTFLAG_NONE);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << 0x57
                            << uint(EVENTFLAG_CONTROL_DOWN);
    QTest::newRow("F12") << int(Qt::Key_F12) << int(Qt::NoModifier) << 0x7B << uint(EVENTFLAG_NONE);
}

void TestCefRuntime::keyUpEventsCarryWindowsCodes() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, windowsCode);
    QFETCH(uint, flags);
    m_server.routeHtml("/plain", "<html><body><input id='i'></body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/plain"));
    QVERIFY(client);
    QWidget* widget = browserWidget(client.get());
    // The input widget may appear only after the load has ended, so it is waited for before the
    // key is sent.
    QTRY_VERIFY_WITH_TIMEOUT(widget->focusProxy(), kEngineTimeout);
    // Leaves only the events of the release below, so that first() means that key.
    client->record.keyEvents.clear();
    QTest::keyRelease(widget->focusProxy(), static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    // The key's own release comes first; releases of the modifier keys follow it.
    QVERIFY(!client->record.keyEvents.isEmpty());
    const CefKeyEvent event = client->record.keyEvents.first();
    QCOMPARE(event.type, KEYEVENT_KEYUP);
    QCOMPARE(event.windows_key_code, windowsCode);
    QCOMPARE(event.modifiers, flags);
}

void TestCefRuntime::contextMenuSuppressedWhenModelEmptied() {
    m_server.routeHtml("/plain", "<html><body style='height:400px'>menu here</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/plain"));
    QVERIFY(client);
    QWidget* widget = browserWidget(client.get());
    // The right click is repeated until the page is ready and the client has been asked about a
    // menu.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            QTest::mouseClick(widget->focusProxy(), Qt::RightButton, {}, QPoint(50, 50));
            return client->record.contextMenus > 0;
        }(),
        kEngineTimeout);
    // The client has emptied the model by now, so no menu may be open.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);

    // The same page with the model left as it is does show the engine's menu.
    client->emptyContextMenu = false;
    // The counter already stands above 0 from the first half; only a rise beyond this value shows
    // a new request.
    const int before = client->record.contextMenus;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            QTest::mouseClick(widget->focusProxy(), Qt::RightButton, {}, QPoint(60, 60));
            return client->record.contextMenus > before;
        }(),
        kEngineTimeout);
    // The client is asked before the menu opens, so the menu itself needs a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() != nullptr, kEngineTimeout);
    // An open pop-up would catch the input of the tests that follow.
    QApplication::activePopupWidget()->close();
}

void TestCefRuntime::popupReportsUrlAndFrameName() {
    m_server.routeHtml("/opener", "<html><body>opener</body></html>");
    m_server.routeHtml("/doc", "<html><head><title>popup doc</title></head><body>doc</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/opener"));
    QVERIFY(client);
    // Set before the script runs, as the client decides while the pop-up is being requested. The
    // address and the name must be reported even though no window comes of it.
    client->cancelPopups = true;
    browserOf(client.get())
        ->GetMainFrame()
        ->ExecuteJavaScript(c(QStringLiteral("window.open('%1', JSON.stringify({fname: 'a.docx'}));")
                                  .arg(m_server.url("/doc"))),
                            "", 0);
    QTRY_COMPARE_WITH_TIMEOUT(client->record.popups.size(), 1, kEngineTimeout);
    QCOMPARE(client->record.popups.first().url, m_server.url("/doc"));
    // The second argument of window.open() arrives unchanged, quotes and braces included, so a
    // page can pass structured data as a window name.
    QCOMPARE(client->record.popups.first().frameName, QStringLiteral("{\"fname\":\"a.docx\"}"));
}

void TestCefRuntime::cancelledPopupNeverAppears() {
    m_server.routeHtml("/opener",
                       "<html><body><a id='l' href='/doc' target='plainname'>open</a></body></html>");
    m_server.routeHtml("/doc", "<html><body>doc</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/opener"));
    QVERIFY(client);
    client->cancelPopups = true;
    // Only the addresses of the widgets are kept, to tell later which ones are new; they are not
    // dereferenced.
    const QWidgetList before = QApplication::allWidgets();
    browserOf(client.get())
        ->GetMainFrame()
        ->ExecuteJavaScript("document.getElementById('l').click();", "", 0);
    QTRY_COMPARE_WITH_TIMEOUT(client->record.popups.size(), 1, kEngineTimeout);
    // For a clicked link the name comes from its target attribute.
    QCOMPARE(client->record.popups.first().frameName, QStringLiteral("plainname"));
    QVERIFY(!client->popupClient);
    // The decision came before the pop-up's page asked for anything: after one more
    // round trip through the server, still no request for the pop-up's page.
    const int loads = client->record.loadEndStatuses.size();
    browserOf(client.get())->GetMainFrame()->LoadURL(c(m_server.url("/opener")));
    QTRY_VERIFY_WITH_TIMEOUT(client->record.loadEndStatuses.size() > loads, kEngineTimeout);
    // The server is shared by the tests, and allowedPopupIsAdoptedIntoAnotherWidget(), which does
    // load /doc, is declared after this one. Moving it ahead could put requests for /doc into this
    // count.
    QCOMPARE(m_server.requestsFor("/doc").size(), 0);
    // A new widget is accepted as long as it stays hidden; only a visible one would mean that the
    // user saw the pop-up.
    for (QWidget* w : QApplication::allWidgets())
        QVERIFY2(before.contains(w) || !w->isVisible(), "a cancelled pop-up showed a widget");
}

void TestCefRuntime::allowedPopupIsAdoptedIntoAnotherWidget() {
    m_server.routeHtml("/opener", "<html><body>opener</body></html>");
    m_server.routeHtml("/doc", "<html><head><title>adopted page</title></head><body>doc</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/opener"));
    QVERIFY(client);
    browserOf(client.get())
        ->GetMainFrame()
        ->ExecuteJavaScript(c(QStringLiteral("window.open('%1', 'docwin');").arg(m_server.url("/doc"))), "",
                            0);
    // The pop-up gets a client of its own first and its browser later, so both are waited for.
    QTRY_VERIFY_WITH_TIMEOUT(client->popupClient && !client->popupClient->browsers.isEmpty(), kEngineTimeout);
    CefRecordingClient* popup = client->popupClient.get();
    QWidget* popupWidget = browserWidget(popup);
    QVERIFY(popupWidget);
    // The pop-up starts inside the parent named by the client. That widget is never shown, so
    // nothing flashes up before the host adopts it.
    QCOMPARE(popupWidget->parentWidget(), m_popupParent.get());
    QVERIFY(browserOf(popup)->IsPopup());

    // A local widget that becomes the parent of the pop-up. The browser is therefore closed at the
    // end of the test, before this goes out of scope and deletes its children.
    QWidget adopter;
    adopter.resize(400, 300);
    adopter.show();
    popupWidget->setParent(&adopter);
    popupWidget->setGeometry(0, 0, 400, 300);
    // Needed because setParent() hides a widget, even one that was visible before.
    popupWidget->show();
    // The page has to go on loading and reporting through the change of parent.
    QTRY_VERIFY_WITH_TIMEOUT(popup->record.titles.contains("adopted page"), kEngineTimeout);
    QCOMPARE(q(browserOf(popup)->GetMainFrame()->GetURL()), m_server.url("/doc"));
    QVERIFY(popupWidget->isVisible());
    browserOf(popup)->GetHost()->CloseBrowser(true);
    QCOMPARE(popup->record.browsersClosed, 1);
}

void TestCefRuntime::cookieSetBeforeLoadReachesServer() {
    m_server.routeHtml("/cookie", "<html><body>cookie</body></html>");
    // Works without any browser: the global cookie store is there once the engine is initialised.
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    QVERIFY(manager);
    CefCookie cookie;
    CefString(&cookie.name) = "zeb_sid";
    CefString(&cookie.value) = "abc123";
    CefString(&cookie.path) = "/";
    cookie.httponly = 1;
    cookie.has_expires = 1;
    CefRefPtr<SetCookieDone> done = new SetCookieDone;
    QVERIFY(manager->SetCookie(c(m_server.url("/")), cookie, done.get()));
    // The write is asynchronous. Only when it is complete may the browser start, or its first
    // request could leave without the cookie.
    QTRY_VERIFY_WITH_TIMEOUT(done->done, kEngineTimeout);
    QVERIFY(done->ok);

    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/cookie"));
    QVERIFY(client);
    const QList<ZebTestHttpServer::Request> requests = m_server.requestsFor("/cookie");
    QVERIFY(!requests.isEmpty());
    // The header names are looked up in lower case. The test asks whether the value is contained,
    // since the header may carry other cookies too.
    QVERIFY2(requests.last().headers.value("cookie").contains("zeb_sid=abc123"),
             requests.last().headers.value("cookie").constData());

    // A cookie for a domain that does not fit the address is turned down by the call itself,
    // through its return value, so no callback is needed.
    CefCookie bad;
    CefString(&bad.name) = "x";
    CefString(&bad.domain) = ".elsewhere.example";
    QVERIFY(!manager->SetCookie(c(m_server.url("/")), bad, nullptr));
}

void TestCefRuntime::userAgentReachesServer() {
    m_server.routeHtml("/ua", "<html><body>ua</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/ua"));
    QVERIFY(client);
    // The last request for the path is the one made by the browser just opened.
    const ZebTestHttpServer::Request request = m_server.requestsFor("/ua").last();
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Mozilla/5.0 ZebCefTest Loft/1.5 (12070)"));
    QVERIFY(request.headers.value("accept-language").startsWith("zh-CN"));
}

void TestCefRuntime::queriesCarryTheRequestingFrame() {
    const QString sameOrigin = m_server.url("/same");
    // Served by the same server under the host name localhost, which gives the page an origin of
    // its own.
    const QString crossOrigin = m_server.urlOnHost("localhost", "/cross");
    m_server.routeHtml("/same",
                       "<html><body><script>cefQuery({request: 'from same'});</script></body></html>");
    m_server.routeHtml("/cross",
                       "<html><body><script>cefQuery({request: 'from cross'});</script></body></html>");
    m_server.routeHtml("/frames",
                       QStringLiteral("<html><body><script>cefQuery({request: 'from main'});</script>"
                                      "<iframe src='%1'></iframe><iframe src='%2'></iframe></body></html>")
                           .arg(sameOrigin, crossOrigin)
                           .toUtf8());
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/frames"));
    QVERIFY(client);
    QTRY_COMPARE_WITH_TIMEOUT(client->record.queries.size(), 3, kEngineTimeout);
    // The three frames load independently and their queries may arrive in any order, so they are
    // looked up by text and not by position.
    QMap<QString, CefRecord::Query> byRequest;
    for (const CefRecord::Query& query : client->record.queries)
        byRequest.insert(query.request, query);
    QCOMPARE(byRequest.value("from main").frameUrl, m_server.url("/frames"));
    QVERIFY(byRequest.value("from main").frameIsMain);
    QCOMPARE(byRequest.value("from same").frameUrl, sameOrigin);
    QVERIFY(!byRequest.value("from same").frameIsMain);
    QCOMPARE(byRequest.value("from cross").frameUrl, crossOrigin);
    // The origin is the address without its path: scheme, host and port.
    QCOMPARE(byRequest.value("from cross").frameOrigin, m_server.urlOnHost("localhost"));
    QVERIFY(!byRequest.value("from cross").frameIsMain);
    // Frames within the page are counted apart from the main load that openBrowser() waited for.
    // The main page and its two frames must all have finished.
    QTRY_VERIFY_WITH_TIMEOUT(client->record.subframeLoadEnds >= 2, kEngineTimeout);
}

void TestCefRuntime::queryAnswersReachThePage() {
    m_server.routeHtml("/ask",
                       "<html><body><script>"
                       "cefQuery({request: 'ping', onSuccess: function(r) { document.title = 'ok:' + r; },"
                       " onFailure: function(code, text) { document.title = 'failed'; }});"
                       "cefQuery({request: 'refuse', onSuccess: function(r) { document.title = 'wrong'; },"
                       " onFailure: function(code, text) { document.title = 'fail:' + code + ':' + text; }});"
                       "</script></body></html>");
    // openBrowser() is not used here or in the tests that set answerQuery: it creates its client
    // itself and returns only after the page has loaded and sent its queries.
    m_clients.clear();
    CefRefPtr<CefRecordingClient> client;
    // The answers are set up before the page runs its queries.
    m_host = std::make_unique<QWidget>();
    m_host->resize(320, 240);
    m_host->show();
    client = new CefRecordingClient;
    m_clients.append(client);
    // Gets each query's text with a callback for its answer. Backslash and quotes are in the
    // answers on purpose: both must reach the page's script unharmed.
    client->answerQuery = [](const QString& request,
                             CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) {
        if (request == "refuse")
            callback->Failure(7, "no 'thanks'");
        else
            callback->Success(("pong \\ '" + request + "'").toStdU16String());
    };
    CefWindowInfo info;
    info.SetAsChild(static_cast<CefWindowHandle>(m_host->winId()), CefRect(0, 0, 320, 240));
    QVERIFY(CefBrowserHost::CreateBrowser(info, client.get(), c(m_server.url("/ask")), CefBrowserSettings(),
                                          nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(client->record.titles.contains("ok:pong \\ 'ping'"), kEngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(client->record.titles.contains("fail:7:no 'thanks'"), kEngineTimeout);
}

void TestCefRuntime::subframeGetsItsOwnAnswer() {
    const QString crossOrigin = m_server.urlOnHost("localhost", "/cross-ask");
    // The frame sends what it was told as a second query, which makes the answer visible to the
    // test without reaching into a frame of another origin.
    m_server.routeHtml("/cross-ask", "<html><body><script>cefQuery({request: 'from cross',"
                                     " onSuccess: function(r) { cefQuery({request: 'cross got ' + r}); }});"
                                     "</script></body></html>");
    m_server.routeHtml(
        "/outer",
        QStringLiteral("<html><body><iframe src='%1'></iframe></body></html>").arg(crossOrigin).toUtf8());
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/outer"));
    QVERIFY(client);
    // The client's default answer is "echo:" and the request, so "from cross" comes back as
    // "echo:from cross" and the frame reports "cross got echo:from cross".
    QTRY_VERIFY_WITH_TIMEOUT(client->record.requests().contains("cross got echo:from cross"), kEngineTimeout);
    QCOMPARE(client->record.queries.last().frameUrl, crossOrigin);
}

void TestCefRuntime::persistentQueryAnsweredRepeatedlyFromAnotherThread() {
    // A persistent query may be answered more than once. The page collects the answers and after
    // the third sends them back as "got a,b,c"; the failure that ends the query comes back as
    // "ended 5 over".
    m_server.routeHtml("/persist",
                       "<html><body><script>var got = [];"
                       "cefQuery({request: 'persist', persistent: true, onSuccess: function(r) {"
                       "  got.push(r); if (got.length === 3) cefQuery({request: 'got ' + got.join(',')});"
                       "}, onFailure: function(c, t) { cefQuery({request: 'ended ' + c + ' ' + t}); }});"
                       "</script></body></html>");
    m_host = std::make_unique<QWidget>();
    m_host->show();
    CefRefPtr<CefRecordingClient> client = new CefRecordingClient;
    m_clients.append(client);
    QThread* worker = nullptr;
    client->answerQuery = [&worker](const QString& request,
                                    CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) {
        // The page's own reports arrive here as well. They are answered at once, so that just the
        // persistent query starts a thread.
        if (request != "persist") {
            callback->Success("");
            return;
        }
        // Answered later, from a thread of its own, three times, then ended.
        worker = QThread::create([callback]() {
            for (const char* answer : {"a", "b", "c"})
                callback->Success(answer);
            // A failure ends a persistent query; the success after it is sent on purpose to a
            // query that is already over.
            callback->Failure(5, "over");
            callback->Success("too late");
        });
        worker->start();
    };
    CefWindowInfo info;
    info.SetAsChild(static_cast<CefWindowHandle>(m_host->winId()), CefRect(0, 0, 200, 100));
    QVERIFY(CefBrowserHost::CreateBrowser(info, client.get(), c(m_server.url("/persist")),
                                          CefBrowserSettings(), nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(client->record.requests().contains("got a,b,c"), kEngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(client->record.requests().contains("ended 5 over"), kEngineTimeout);
    QVERIFY(worker);
    // A QThread must have finished before it is deleted.
    worker->wait();
    delete worker;
    QCOMPARE(client->record.requests().filter("got").size(), 1);
}

void TestCefRuntime::cancelledQueryReachesHandler() {
    m_server.routeHtml(
        "/cancel",
        "<html><body><script>"
        "var id = cefQuery({request: 'hold', onSuccess: function() { document.title = 'wrong'; }});"
        "cefQueryCancel(id);</script></body></html>");
    m_host = std::make_unique<QWidget>();
    m_host->show();
    CefRefPtr<CefRecordingClient> client = new CefRecordingClient;
    m_clients.append(client);
    // Gives no answer, so the cancellation is the only thing that can end the query.
    client->answerQuery = [](const QString&, CefRefPtr<CefMessageRouterBrowserSide::Callback>) {};
    CefWindowInfo info;
    info.SetAsChild(static_cast<CefWindowHandle>(m_host->winId()), CefRect(0, 0, 200, 100));
    QVERIFY(CefBrowserHost::CreateBrowser(info, client.get(), c(m_server.url("/cancel")),
                                          CefBrowserSettings(), nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(client->record.cancelledQueries.size(), 1, kEngineTimeout);
    // The query did reach the client before it was cancelled; the cancellation did not just
    // swallow it in the page.
    QCOMPARE(client->record.queries.size(), 1);
    QVERIFY(!client->record.titles.contains("wrong"));
}

void TestCefRuntime::declinedQueryFailsInThePage() {
    // The page reports the failure by a second query, whose text carries the error code.
    m_server.routeHtml("/decline", "<html><body><script>cefQuery({request: 'decline me',"
                                   " onFailure: function(c, t) { cefQuery({request: 'failed ' + c}); }});"
                                   "</script></body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/decline"));
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(!client->record.queries.isEmpty(), kEngineTimeout);
    // The declined query is not recorded, so the first entry is already the page's report. -1 is
    // the code a page gets when no handler takes its query.
    QCOMPARE(client->record.queries.first().request, QStringLiteral("failed -1"));
}

void TestCefRuntime::devToolsOpenInNamedWindow() {
    m_server.routeHtml("/plain", "<html><body>plain</body></html>");
    CefRefPtr<CefRecordingClient> client = openBrowser(m_server.url("/plain"));
    QVERIFY(client);
    CefRefPtr<CefRecordingClient> devClient = new CefRecordingClient;
    // Registered like any other client, so that cleanup() closes the developer tools' browser too.
    m_clients.append(devClient);
    CefWindowInfo info;
    // No parent is given, so the window has to be a top-level one with the given name as its
    // title.
    info.SetAsPopup(0, "cef_tool_dev");
    browserOf(client.get())->GetHost()->ShowDevTools(info, devClient.get(), CefBrowserSettings(), CefPoint());
    // The developer tools are a browser of their own and report to devClient, not to the client of
    // the page they inspect.
    QTRY_COMPARE_WITH_TIMEOUT(devClient->browsers.size(), 1, kEngineTimeout);
    QWidget* window = browserWidget(devClient.get());
    QVERIFY(window && window->isWindow());
    QCOMPARE(window->windowTitle(), QStringLiteral("cef_tool_dev"));
    QVERIFY(window->isVisible());
}

void TestCefRuntime::postTaskRunsOnUiThread() {
    bool ranOnUi = false;
    bool done = false;
    QThread* worker = QThread::create([&]() {
        // Posted from a thread the engine does not know. The task must still run on the UI thread,
        // which is also the thread of Qt's application object.
        CefPostTask(TID_UI, new FlagTask([&]() {
                        ranOnUi = CefCurrentlyOn(TID_UI) && QThread::currentThread() == qApp->thread();
                        done = true;
                    }));
    });
    worker->start();
    // The wait keeps the event loop turning, without which a task for this thread would never run.
    // It also keeps the captured locals alive until then.
    QTRY_VERIFY_WITH_TIMEOUT(done, kEngineTimeout);
    worker->wait();
    delete worker;
    QVERIFY(ranOnUi);

    bool onFileThread = false;
    bool fileDone = false;
    // The other direction: posted from the UI thread to a thread of the engine's own, where a task
    // must not find itself on the UI thread.
    QVERIFY(CefPostTask(TID_FILE, new FlagTask([&]() {
                            onFileThread = CefCurrentlyOn(TID_FILE) && !CefCurrentlyOn(TID_UI);
                            fileDone = true;
                        })));
    QTRY_VERIFY_WITH_TIMEOUT(fileDone, kEngineTimeout);
    QVERIFY(onFileThread);
}

ZEB_WEBENGINE_TEST_MAIN(TestCefRuntime)
#include "tst_cefruntime.moc"
