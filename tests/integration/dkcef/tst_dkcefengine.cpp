#include "dkclientdescription.h"
#include "dklog.h"
#include "icef.h"
#include "icefzebcloud.h"
#include "zebtesthttpserver.h"
#include "zebtesturlrecorder.h"
#include "zebtestwebengine.h"

#include <QDesktopServices>
#include <QFile>
#include <QLibrary>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using DkCef::ICef;
using DkCef::ICefZEBCloud;

namespace {

// Every page gets send(), which calls the bridge with one request object.
const QByteArray pageScript = R"(
<script>
function send(o) { window.cefQuery({request: 'q(' + JSON.stringify(o) + ')', onSuccess: function() {}, onFailure: function() {}}); }
function report(what, text) { send({method: 'openFile', url: what, fileName: String(text)}); }
function echo(x) { report('echo', x); }
function echo64(x) { report('echo64', new TextDecoder().decode(Uint8Array.from(atob(x), function(c) { return c.charCodeAt(0); }))); }
function onNet(v) { report('net', v); }
function onNet2(v) { report('net2', v); }
function probe() { send({method: 'networkStateChanged', callback: 'onNet'}); }
function probeTwice() { send({method: 'networkStateChanged', callback: 'onNet'}); send({method: 'networkStateChanged', callback: 'onNet2'}); }
function openPopup() { window.open('/popup', JSON.stringify({fname: 'plan.docx'})); }
function cookies() { report('cookies', document.cookie); }
</script>)";

QByteArray page(const QByteArray& body, const QByteArray& onload) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + pageScript + "</head><body onload=\"" +
           onload + "\">" + body + "</body></html>";
}

class Receiver : public QObject {
    Q_OBJECT

public:
    QList<QPair<QString, QString>> opened;
    QStringList titles;
    QStringList popups;
    QList<ICefZEBCloud*> clouds;
    QStringList cloudNames;
    QStringList cloudUrls;
    int created = 0;

    QString last(const QString& what) const {
        for (auto it = opened.crbegin(); it != opened.crend(); ++it) {
            if (it->first == what)
                return it->second;
        }
        return QString();
    }
    int count(const QString& what) const {
        int n = 0;
        for (const auto& o : opened)
            n += o.first == what ? 1 : 0;
        return n;
    }

public slots:
    void receOpenFile(const QString& fileId, const QString& fileName) {
        opened << qMakePair(fileId, fileName);
    }
    void receBrowserTitleChange(const QString& title) { titles << title; }
    void receBrowserCreated() { ++created; }
    void receBrowserPopup(const QString& url, bool& dealed) {
        popups << url;
        dealed = false;
    }
    void receNotifyWindowCreated(DkCef::ICefZEBCloud* cloud, const QString& url, const QString& name) {
        clouds << cloud;
        cloudUrls << url;
        cloudNames << name;
    }
};

int occurrences(const QByteArray& text, const QByteArray& what) {
    int n = 0;
    for (qsizetype i = text.indexOf(what); i >= 0; i = text.indexOf(what, i + 1))
        ++n;
    return n;
}

QByteArray todaysLog() {
    QFile log(DkAllCommon::getLogFilePath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace

class TstDkCefEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageQueryReachesTheReceiver();
    void callbackReachesThePageUnchanged_data();
    void callbackReachesThePageUnchanged();
    void userAgentCarriesTheProductToken();
    void sessionCookie();
    void sessionCookieStaysWithItsHost();
    void untrustedPageIsRefused();
    void crossOriginFrameIsRefused();
    void popupReachesTheHost();
    void probeFromThePage();
    void fileLinksOpenOutsideThePage_data();
    void fileLinksOpenOutsideThePage();

private:
    std::shared_ptr<ICefZEBCloud> openBrowser(Receiver& receiver, const QString& url,
                                              const QString& loadedMark);

    ZebTestHttpServer m_trusted;
    ZebTestHttpServer m_other;
    ZebTestHttpServer m_otherHost; // on 127.0.0.2
    QTemporaryDir m_dir;
    ICef* m_cef = nullptr;
    std::unique_ptr<QWidget> m_host;
};

void TstDkCefEngine::initTestCase() {
    QVERIFY(m_trusted.start());
    QVERIFY(m_other.start());
    QVERIFY(m_otherHost.start(QHostAddress(QStringLiteral("127.0.0.2"))));
    ZebTestHttpServer::Response hop = ZebTestHttpServer::reply("", "text/plain", 302);
    hop.headers.append({"Location", m_otherHost.url(QStringLiteral("/landing")).toUtf8()});
    m_trusted.route("/hop", hop);
    m_otherHost.route("/landing", ZebTestHttpServer::reply(page("landing", "")));
    m_otherHost.route("/direct", ZebTestHttpServer::reply(page("direct", "")));
    m_trusted.route("/bridge", ZebTestHttpServer::reply(page("bridge", "report('loaded', 'bridge')")));
    m_trusted.route("/robots.txt", ZebTestHttpServer::reply("User-agent: *\n", "text/plain"));
    m_trusted.route("/popup", ZebTestHttpServer::reply(page("popup", "report('loaded', 'popup')")));
    m_trusted.route("/samechild", ZebTestHttpServer::reply(page("same", "report('child', 'same')")));
    m_trusted.route("/frames", ZebTestHttpServer::reply(
                                   page("<iframe src=\"" + m_other.url(QStringLiteral("/child")).toUtf8() +
                                            "\"></iframe><iframe src=\"/samechild\"></iframe>",
                                        "report('loaded', 'frames')")));
    m_other.route("/child", ZebTestHttpServer::reply(page("cross", "report('child', 'cross')")));
    m_other.route("/untrusted",
                  ZebTestHttpServer::reply(
                      page("untrusted", "report('loaded', 'untrusted'); document.title = 'untrusted-sent'")));

    // The service of this run is the loopback server; the settings file says so.
    const QString ini = m_dir.filePath(QStringLiteral("zebdocs.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray origin = m_trusted.url().toUtf8();
    file.write("[service]\ndrive=" + origin + "\naccount=" + origin + "\npayment=" + origin +
               "\ncookieUrl=" + origin + "/\nprobeUrl=" + origin + "/robots.txt\n");
    file.close();
    qputenv("ZEBDOCS_CONFIG", ini.toUtf8());

    auto* library = new QLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/libDkCef.so"));
    QVERIFY2(library->load(), qPrintable(library->errorString()));
    auto factory = reinterpret_cast<ICef* (*)()>(library->resolve("getDkCef"));
    QVERIFY(factory);
    m_cef = factory();
    QCOMPARE(factory(), m_cef);
    auto startError = reinterpret_cast<const char* (*)()>(library->resolve("DkCefStartError"));
    QVERIFY(startError);
    QCOMPARE(m_cef->init(), -1);
    QCOMPARE(startError(), "");
    // A second start changes nothing: the engine would refuse a second CefInitialize, and
    // that would show as a start error.
    QCOMPARE(m_cef->init(), -1);
    QCOMPARE(startError(), "");

    m_host = std::make_unique<QWidget>();
    m_host->resize(640, 480);
    m_host->show();
}

void TstDkCefEngine::cleanupTestCase() {
    if (m_cef) {
        m_cef->shutdown();
        m_cef->shutdown();
    }
}

std::shared_ptr<ICefZEBCloud> TstDkCefEngine::openBrowser(Receiver& receiver, const QString& url,
                                                          const QString& loadedMark) {
    std::shared_ptr<ICefZEBCloud> cloud = m_cef->createBrowser();
    cloud->connectReceiver(&receiver);
    cloud->setWindowInfo(m_host->size(), m_host->winId());
    if (!cloud->loadUrl(url))
        return nullptr;
    if (!loadedMark.isEmpty() &&
        !QTest::qWaitFor([&] { return receiver.last(QStringLiteral("loaded")) == loadedMark; },
                         kZebEngineTimeoutMs)) {
        qWarning() << "page" << url << "did not report" << loadedMark << "in time: created"
                   << receiver.created << "titles" << receiver.titles << "queries" << receiver.opened.size();
        return nullptr;
    }
    return cloud;
}

void TstDkCefEngine::pageQueryReachesTheReceiver() {
    Receiver receiver;
    auto cloud = openBrowser(receiver, m_trusted.url(QStringLiteral("/bridge")), QStringLiteral("bridge"));
    QVERIFY(cloud);
    QCOMPARE(receiver.created, 1);
    QCOMPARE(cloud->url(), m_trusted.url(QStringLiteral("/bridge")));
}

void TstDkCefEngine::callbackReachesThePageUnchanged_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("base64");

    const QString tricky =
        QStringLiteral("it's a \\ back\\slash, \"quotes\", \r\nlines, 文档 </script> %1 \\'");
    QTest::newRow("plain") << tricky << false;
    QTest::newRow("Base64") << tricky << true;
    QTest::newRow("empty") << QString() << false;
}

void TstDkCefEngine::callbackReachesThePageUnchanged() {
    QFETCH(QString, text);
    QFETCH(bool, base64);

    Receiver receiver;
    auto cloud = openBrowser(receiver, m_trusted.url(QStringLiteral("/bridge")), QStringLiteral("bridge"));
    QVERIFY(cloud);
    const QString what = base64 ? QStringLiteral("echo64") : QStringLiteral("echo");
    cloud->callbackToJSRaw(what, text, base64);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.count(what), 1, kZebEngineTimeoutMs);
    QCOMPARE(receiver.last(what), text);
}

void TstDkCefEngine::userAgentCarriesTheProductToken() {
    Receiver receiver;
    QVERIFY(openBrowser(receiver, m_trusted.url(QStringLiteral("/bridge")), QStringLiteral("bridge")));
    const QByteArray agent = m_trusted.requestsFor("/bridge").last().headers.value("user-agent");
    QVERIFY2(agent.endsWith(" Loft/1.5 (12070)"), agent.constData());
    QVERIFY2(agent.startsWith("Mozilla/5.0 (Windows NT 6.2; WOW64)"), agent.constData());
}

void TstDkCefEngine::sessionCookie() {
    m_cef->setSessionCookie(QStringLiteral("sid-42"));
    Receiver receiver;
    auto cloud = openBrowser(receiver, m_trusted.url(QStringLiteral("/bridge")), QStringLiteral("bridge"));
    QVERIFY(cloud);
    const QByteArray cookie = m_trusted.requestsFor("/bridge").last().headers.value("cookie");
    QVERIFY2(cookie.contains("zeb_sid=sid-42"), cookie.constData());
    QVERIFY2(cookie.contains("zebua=" + DkAllCommon::getClientDescriptionBase64().toUtf8()),
             cookie.constData());
    // httponly: the page's script does not see the session.
    cloud->callbackToJSRaw(QStringLiteral("cookies"), QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.count(QStringLiteral("cookies")), 1, kZebEngineTimeoutMs);
    QVERIFY(receiver.last(QStringLiteral("cookies")).contains(QStringLiteral("zebua=")));
    QVERIFY(!receiver.last(QStringLiteral("cookies")).contains(QStringLiteral("zeb_sid")));

    m_cef->setSessionCookie(QString());
    QVERIFY(cloud->loadUrl(m_trusted.url(QStringLiteral("/bridge"))));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.count(QStringLiteral("loaded")), 2, kZebEngineTimeoutMs);
    const QByteArray cleared = m_trusted.requestsFor("/bridge").last().headers.value("cookie");
    QVERIFY2(cleared.contains("zeb_sid=") && !cleared.contains("sid-42"), cleared.constData());
}

void TstDkCefEngine::sessionCookieStaysWithItsHost() {
    // The session cookie belongs to the service's host: a redirect to another host, and a
    // page there, get neither it nor the client's description.
    m_cef->setSessionCookie(QStringLiteral("sid-77"));
    const auto cleared = qScopeGuard([this] { m_cef->setSessionCookie(QString()); });
    Receiver receiver;
    auto cloud = openBrowser(receiver, m_trusted.url(QStringLiteral("/hop")), QString());
    QVERIFY(cloud);
    QTRY_COMPARE_WITH_TIMEOUT(m_otherHost.requestsFor("/landing").size(), 1, kZebEngineTimeoutMs);
    QVERIFY(cloud->loadUrl(m_otherHost.url(QStringLiteral("/direct"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_otherHost.requestsFor("/direct").size(), 1, kZebEngineTimeoutMs);

    const QByteArray own = m_trusted.requestsFor("/hop").last().headers.value("cookie");
    QVERIFY2(own.contains("zeb_sid=sid-77"), own.constData());
    for (const ZebTestHttpServer::Request& request : m_otherHost.requests()) {
        const QByteArray cookie = request.headers.value("cookie");
        QVERIFY2(!cookie.contains("zeb_sid") && !cookie.contains("zebua"),
                 (request.path + ": " + cookie).constData());
        QVERIFY(!request.headers.contains("x-zeb-session"));
    }
}

void TstDkCefEngine::untrustedPageIsRefused() {
    const QByteArray refusal = "cefQuery refused from origin " + m_other.url().toUtf8();
    const int before = occurrences(todaysLog(), refusal);
    Receiver receiver;
    auto cloud = openBrowser(receiver, m_other.url(QStringLiteral("/untrusted")), QString());
    QVERIFY(cloud);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.titles.contains(QStringLiteral("untrusted-sent")), kZebEngineTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(occurrences(todaysLog(), refusal), before + 1, kZebEngineTimeoutMs);
    QCOMPARE(receiver.opened.size(), 0);
}

void TstDkCefEngine::crossOriginFrameIsRefused() {
    const QByteArray refusal = "cefQuery refused from origin " + m_other.url().toUtf8();
    const int before = occurrences(todaysLog(), refusal);
    Receiver receiver;
    auto cloud = openBrowser(receiver, m_trusted.url(QStringLiteral("/frames")), QString());
    QVERIFY(cloud);
    QTRY_COMPARE_WITH_TIMEOUT(m_other.requestsFor("/child").size(), 1, kZebEngineTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(occurrences(todaysLog(), refusal), before + 1, kZebEngineTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.last(QStringLiteral("child")), QStringLiteral("same"),
                              kZebEngineTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.last(QStringLiteral("loaded")), QStringLiteral("frames"),
                              kZebEngineTimeoutMs);
    QCOMPARE(receiver.count(QStringLiteral("child")), 1);
}

void TstDkCefEngine::popupReachesTheHost() {
    Receiver receiver;
    auto cloud = openBrowser(receiver, m_trusted.url(QStringLiteral("/bridge")), QStringLiteral("bridge"));
    QVERIFY(cloud);
    cloud->callbackToJSRaw(QStringLiteral("openPopup"), QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.clouds.size(), 1, kZebEngineTimeoutMs);
    QCOMPARE(receiver.popups, QStringList{m_trusted.url(QStringLiteral("/popup"))});
    QCOMPARE(receiver.cloudUrls, QStringList{m_trusted.url(QStringLiteral("/popup"))});
    QCOMPARE(receiver.cloudNames, QStringList{"plan.docx"});

    // The host adopts the pop-up into a window of its own.
    QWidget popupHost;
    popupHost.resize(320, 240);
    popupHost.show();
    std::unique_ptr<ICefZEBCloud> popup(receiver.clouds.first());
    Receiver popupReceiver;
    popup->connectReceiver(&popupReceiver);
    popup->setWindowInfo(popupHost.size(), popupHost.winId());
    QVERIFY(popup->loadUrl(m_trusted.url(QStringLiteral("/popup"))));
    popup->resize(320, 240);
    QTRY_COMPARE_WITH_TIMEOUT(popupReceiver.last(QStringLiteral("loaded")), QStringLiteral("popup"),
                              kZebEngineTimeoutMs);
}

void TstDkCefEngine::probeFromThePage() {
    Receiver receiver;
    auto cloud = openBrowser(receiver, m_trusted.url(QStringLiteral("/bridge")), QStringLiteral("bridge"));
    QVERIFY(cloud);
    cloud->callbackToJSRaw(QStringLiteral("probeTwice"), QString(), false);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.count(QStringLiteral("net")) == 1 &&
                                 receiver.count(QStringLiteral("net2")) == 1,
                             kZebEngineTimeoutMs);
    QCOMPARE(receiver.last(QStringLiteral("net")), QStringLiteral("true"));
    QCOMPARE(receiver.last(QStringLiteral("net2")), QStringLiteral("true"));

    m_trusted.route("/robots.txt", ZebTestHttpServer::reply("gone", "text/plain", 503));
    cloud->callbackToJSRaw(QStringLiteral("probe"), QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.count(QStringLiteral("net")), 2, kZebEngineTimeoutMs);
    QCOMPARE(receiver.last(QStringLiteral("net")), QStringLiteral("false"));

    m_trusted.route("/robots.txt", ZebTestHttpServer::held());
    cloud->callbackToJSRaw(QStringLiteral("probe"), QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.count(QStringLiteral("net")), 3, kZebEngineTimeoutMs);
    QCOMPARE(receiver.last(QStringLiteral("net")), QStringLiteral("false"));
    m_trusted.route("/robots.txt", ZebTestHttpServer::reply("User-agent: *\n", "text/plain"));
    // A later, answered probe shows that the timed-out one did not answer a second time.
    cloud->callbackToJSRaw(QStringLiteral("probe"), QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.count(QStringLiteral("net")), 4, kZebEngineTimeoutMs);
    QCOMPARE(receiver.last(QStringLiteral("net")), QStringLiteral("true"));
}

ZEB_WEBENGINE_TEST_MAIN(TstDkCefEngine)
#include "tst_dkcefengine.moc"

namespace {

// The input widget of the newest browser shown in host, where the user's clicks land.
QWidget* newestBrowserInput(QWidget* host) {
    const QList<QWidget*> children = host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if ((*it)->isVisible() && (*it)->focusProxy())
            return (*it)->focusProxy();
    }
    return nullptr;
}

} // namespace

void TstDkCefEngine::fileLinksOpenOutsideThePage_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("openedOutside");

    QTest::newRow("user clicks a link to an existing file") << "click" << true << true;
    QTest::newRow("user clicks a link to a missing file") << "click" << false << false;
    QTest::newRow("script clicks the link") << "viaLink" << true << false;
    QTest::newRow("script sets location") << "viaScript" << true << false;
}

// A page of the service never shows a local file inside the client: the engine refuses
// to go there, and a link to an existing file that the user clicks opens with the
// desktop's handler instead.
void TstDkCefEngine::fileLinksOpenOutsideThePage() {
    QFETCH(QString, how);
    QFETCH(bool, existing);
    QFETCH(bool, openedOutside);

    const QString path =
        m_dir.filePath(existing ? QStringLiteral("notes.txt") : QStringLiteral("missing.txt"));
    if (existing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("local text\n");
    }
    const QByteArray fileUrl = QUrl::fromLocalFile(path).toEncoded();
    m_trusted.route("/files", ZebTestHttpServer::reply(page(
                                  "<a id=\"f\" href=\"" + fileUrl +
                                      "\" style=\"position:absolute;left:0;top:0;width:300px;height:200px;"
                                      "display:block\">notes</a><script>"
                                      "function viaLink() { document.getElementById('f').click(); }"
                                      "function viaScript() { location.href = '" +
                                      fileUrl +
                                      "'; }"
                                      "function ping() { report('ping', 'here'); }</script>",
                                  "report('loaded', 'files')")));
    ZebTestUrlRecorder desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    const QByteArray refusal = "openExternalUrl: local file refused";
    const int refusalsBefore = occurrences(todaysLog(), refusal);
    Receiver receiver;
    auto cloud = openBrowser(receiver, m_trusted.url(QStringLiteral("/files")), QStringLiteral("files"));
    QVERIFY(cloud);
    if (how == QLatin1String("click")) {
        QWidget* input = newestBrowserInput(m_host.get());
        QVERIFY(input);
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 40));
    } else {
        cloud->callbackToJSRaw(how, QString(), false);
    }
    if (openedOutside)
        // Shown in the file manager, never opened with its handler: with no file manager on
        // the test's bus its folder opens.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.urls(), QList<QUrl>{QUrl::fromLocalFile(m_dir.path())},
                                  kZebEngineTimeoutMs);
    else if (how == QLatin1String("click"))
        QTRY_COMPARE_WITH_TIMEOUT(occurrences(todaysLog(), refusal), refusalsBefore + 1, kZebEngineTimeoutMs);
    // The page stays where it was: the file is never shown inside the client.
    cloud->callbackToJSRaw(QStringLiteral("ping"), QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.count(QStringLiteral("ping")), 1, kZebEngineTimeoutMs);
    QCOMPARE(cloud->url(), m_trusted.url(QStringLiteral("/files")));
    if (!openedOutside)
        QCOMPARE(desktop.urls(), QList<QUrl>());
}
