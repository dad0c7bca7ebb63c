#include "cef_runtime_loader.h"
#include "dkcefproxy.h"
#include "dkcefzebcloud.h"
#include "dkhandler.h"
#include "dklog.h"
#include "dklogqueue.h"
#include "dkpopupparent.h"
#include "dksettings.h"
#include "fakecef.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using DkCef::DkCefProxy;
using DkCef::DkCefZEBCloud;
using DkCef::DkDesktopActions;
using DkCef::DkHandler;

namespace {

CefString cef(const QString& text) {
    return CefString(text.toStdU16String());
}

QByteArray todaysLog() {
    DkCef::DkLogQueue::instance().flush();
    QFile log(DkAllCommon::getLogFilePath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace

class TstDkHandler : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void navigation_data();
    void navigation();
    void popupName_data();
    void popupName();
    void popupPolicy();
    void popupReachesTheOpenersHost();
    void loadError_data();
    void loadError();
    void keys_data();
    void keys();
    void keyStrokes_data();
    void keyStrokes();
    void callbackEscaping_data();
    void callbackEscaping();
    void callbackWithBadNameIsDropped();
    void scriptWithoutBrowserIsDropped();
    void dragEnter_data();
    void dragEnter();
    void contextMenuIsEmptied();
    void displayEvents();
    void closing();
    void processMessages();
    void routerForwardsQueriesUntilTheBrowserCloses();
    void queryOrigins_data();
    void queryOrigins();
    void popupQueriesDispatchAtOnce();

private:
    CefRefPtr<DkHandler> m_handler;
    CefRefPtr<FakeBrowser> m_browser;
    QList<QUrl> m_opened;
    QTemporaryDir m_dir;
};

void TstDkHandler::initTestCase() {
    // Script runs only on the runtime's UI thread, which needs the runtime library.
    cefwrapper::setRuntimePath(qEnvironmentVariable("ZEB_BINARY_DIR").toStdString() +
                               "/lib/zebdocs/3rdparty/cef/libcef.so");
    QVERIFY2(cefwrapper::loadRuntime(), cefwrapper::loadError().c_str());
    QVERIFY(m_dir.isValid());
}

void TstDkHandler::init() {
    m_handler = new DkHandler(false, QString(), QString(), nullptr);
    m_opened.clear();
    DkDesktopActions fake;
    fake.openUrl = [this](const QUrl& url) { m_opened << url; };
    fake.showFileInFolder = [this](const QString& path) {
        m_opened << QUrl(QStringLiteral("shown:") + path);
    };
    fake.choosePath = [](bool) { return QString(); };
    m_handler->setDesktopActions(fake);
    m_browser = new FakeBrowser(7, QStringLiteral("https://drive.zebdocs.com/home"));
}

void TstDkHandler::cleanup() {
    m_handler = nullptr;
    m_browser = nullptr;
}

void TstDkHandler::navigation_data() {
    QTest::addColumn<uint>("transition");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("intercept");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("redirectAsked");
    QTest::addColumn<bool>("needCheck");
    QTest::addColumn<QString>("opened");

    const QString web = QStringLiteral("https://drive.zebdocs.com/doc/1");
    const QString account = QStringLiteral("https://%1/center").arg(DkAllCommon::accountHost());
    const QString existing = m_dir.filePath(QStringLiteral("note.txt"));
    QFile f(existing);
    f.open(QIODevice::WriteOnly);
    f.close();

    QTest::newRow("link") << uint(TT_LINK) << web << false << false << true << false << "";
    QTest::newRow("link with client redirect")
        << uint(TT_CLIENT_REDIRECT_FLAG) << web << false << false << true << false << "";
    QTest::newRow("link intercepted by the host")
        << uint(TT_LINK) << web << true << true << true << false << "";
    QTest::newRow("typed URL") << uint(TT_EXPLICIT) << account << false << false << false << false << "";
    QTest::newRow("form submission") << uint(TT_FORM_SUBMIT) << account << false << false << false << false
                                     << "";
    QTest::newRow("reload") << uint(TT_RELOAD) << account << false << false << false << false << "";
    QTest::newRow("subframe") << uint(TT_AUTO_SUBFRAME) << account << false << false << false << false << "";
    QTest::newRow("link with server redirect")
        << uint(TT_LINK | TT_SERVER_REDIRECT_FLAG) << account << false << false << false << false << "";
    QTest::newRow("link with forward-back")
        << uint(TT_LINK | TT_FORWARD_BACK_FLAG) << account << false << false << false << false << "";
    QTest::newRow("link with both redirect flags")
        << uint(TT_IS_REDIRECT_MASK) << account << false << false << false << false << "";
    QTest::newRow("account host") << uint(TT_LINK) << account << false << false << true << true << "";
    QTest::newRow("account host, client redirect")
        << uint(TT_CLIENT_REDIRECT_FLAG) << account << false << false << true << true << "";
    QTest::newRow("account host in other case")
        << uint(TT_LINK) << account.toUpper() << false << false << true << false << "";
    QTest::newRow("mailto") << uint(TT_LINK) << "mailto:help@zebdocs.com" << false << true << true << false
                            << "mailto:help@zebdocs.com";
    // A file is shown in the file manager ("shown:"), never opened with its handler; a folder opens.
    QTest::newRow("File: existing file") << uint(TT_LINK) << QStringLiteral("File://") + existing << false
                                         << true << true << false << "shown:" + existing;
    QTest::newRow("Media: existing file") << uint(TT_LINK) << QStringLiteral("Media:") + existing << false
                                          << true << true << false << "shown:" + existing;
    QTest::newRow("File: a folder") << uint(TT_LINK) << QStringLiteral("File://") + m_dir.path() << false
                                    << true << true << false << QUrl::fromLocalFile(m_dir.path()).toString();
    QTest::newRow("File: missing file")
        << uint(TT_LINK) << QStringLiteral("File:///no/such/file") << false << true << true << false << "";
    // The engine hands every scheme over in lower case.
    QTest::newRow("file: link to an existing file")
        << uint(TT_LINK) << QUrl::fromLocalFile(existing).toString() << false << true << true << false
        << "shown:" + existing;
    QTest::newRow("file: by client redirect")
        << uint(TT_CLIENT_REDIRECT_FLAG) << QUrl::fromLocalFile(existing).toString() << false << true << true
        << false << "shown:" + existing;
    QTest::newRow("file: link to a missing file")
        << uint(TT_LINK) << QStringLiteral("file:///no/such/file") << false << true << true << false << "";
    QTest::newRow("file: link the host intercepts")
        << uint(TT_LINK) << QUrl::fromLocalFile(existing).toString() << true << true << true << false << "";
    QTest::newRow("typed file: URL never shows in the browser")
        << uint(TT_EXPLICIT) << QUrl::fromLocalFile(existing).toString() << false << true << false << false
        << "";
    QTest::newRow("file: in a subframe never shows")
        << uint(TT_AUTO_SUBFRAME) << QUrl::fromLocalFile(existing).toString() << false << true << false
        << false << "";
    QTest::newRow("file: by server redirect never shows")
        << uint(TT_LINK | TT_SERVER_REDIRECT_FLAG) << QUrl::fromLocalFile(existing).toString() << false
        << true << false << false << "";
    QTest::newRow("typed mailto stays in the browser")
        << uint(TT_EXPLICIT) << "mailto:a@b.c" << false << false << false << false << "";
}

void TstDkHandler::navigation() {
    QFETCH(uint, transition);
    QFETCH(QString, url);
    QFETCH(bool, intercept);
    QFETCH(bool, cancelled);
    QFETCH(bool, redirectAsked);
    QFETCH(bool, needCheck);
    QFETCH(QString, opened);

    int asked = 0;
    connect(
        m_handler.get(), &DkHandler::sendBeforeBrowseByClientRedirect, this,
        [&](bool& value) {
            ++asked;
            value = intercept;
        },
        Qt::DirectConnection);
    QSignalSpy before(m_handler.get(), &DkHandler::sendBeforeBrowse);
    QSignalSpy check(m_handler.get(), &DkHandler::sendNeedCheckUserState);

    const bool result = m_handler->OnBeforeBrowse(m_browser.get(), m_browser->mainFrame.get(),
                                                  new FakeRequest(url, transition), false);
    QCOMPARE(result, cancelled);
    QCOMPARE(asked, redirectAsked ? 1 : 0);
    QCOMPARE(before.count(), cancelled ? 0 : 1);
    QCOMPARE(check.count(), needCheck ? 1 : 0);
    QCOMPARE(m_opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
}

void TstDkHandler::popupName_data() {
    QTest::addColumn<QString>("frameName");
    QTest::addColumn<QString>("name");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("JSON with fname") << R"({"fname":"plan 2.docx","x":1})"
                                     << "plan 2.docx";
    QTest::newRow("plain frame name") << "_blank"
                                      << "";
    QTest::newRow("JSON without fname") << R"({"name":"a"})"
                                        << "";
    QTest::newRow("fname not a string") << R"({"fname":5})"
                                        << "";
    QTest::newRow("JSON array") << R"(["fname"])"
                                << "";
    QTest::newRow("broken JSON") << R"({"fname":"a")"
                                 << "";
}

void TstDkHandler::popupName() {
    QFETCH(QString, frameName);
    QFETCH(QString, name);
    QCOMPARE(DkHandler::popupNameFromFrameName(frameName), name);
}

void TstDkHandler::popupPolicy() {
    bool deal = true;
    QStringList asked;
    connect(
        m_handler.get(), &DkHandler::sendBrowserPopup, this,
        [&](const QString& url, bool& dealed) {
            asked << url;
            dealed = deal;
        },
        Qt::DirectConnection);

    CefWindowInfo info;
    CefRefPtr<CefClient> client = m_handler.get();
    CefBrowserSettings settings;
    CefPopupFeatures features;
    const CefString target = cef(QStringLiteral("https://drive.zebdocs.com/doc/2"));
    QVERIFY(m_handler->OnBeforePopup(m_browser.get(), m_browser->mainFrame.get(), target, cef("x"),
                                     WOD_NEW_POPUP, true, features, info, client, settings, nullptr));
    QCOMPARE(client.get(), static_cast<CefClient*>(m_handler.get()));

    deal = false;
    QVERIFY(!m_handler->OnBeforePopup(m_browser.get(), m_browser->mainFrame.get(), target,
                                      cef(QStringLiteral(R"({"fname":"b.xlsx"})")), WOD_NEW_POPUP, true,
                                      features, info, client, settings, nullptr));
    QCOMPARE(asked, (QStringList{"https://drive.zebdocs.com/doc/2", "https://drive.zebdocs.com/doc/2"}));
    auto* popupHandler = dynamic_cast<DkHandler*>(client.get());
    QVERIFY(popupHandler);
    QVERIFY(popupHandler != m_handler.get());
    QVERIFY(popupHandler->isPopup());
    QCOMPARE(info.parent_window, DkCef::DkPopupParent::handle());
    QCOMPARE(info.width, 0);
    QCOMPARE(info.height, 0);
}

void TstDkHandler::popupReachesTheOpenersHost() {
    // The opener instance owns the main handler; the pop-up's handler reports to it.
    auto opener = std::make_shared<DkCefZEBCloud>();
    DkHandler* main = opener->handler();
    CefWindowInfo info;
    CefRefPtr<CefClient> client;
    CefBrowserSettings settings;
    CefPopupFeatures features;
    QVERIFY(!main->OnBeforePopup(m_browser.get(), m_browser->mainFrame.get(),
                                 cef("https://drive.zebdocs.com/p"),
                                 cef(QStringLiteral(R"({"fname":"c.pptx"})")), WOD_NEW_POPUP, true, features,
                                 info, client, settings, nullptr));
    auto* popupHandler = dynamic_cast<DkHandler*>(client.get());
    QVERIFY(popupHandler);

    QSignalSpy created(opener.get(), &DkCefZEBCloud::sendNotifyWindowCreated);
    QSignalSpy browserCreated(popupHandler, &DkHandler::sendBrowserCreated);
    popupHandler->OnAfterCreated(new FakeBrowser(9, QStringLiteral("about:blank")));
    QCOMPARE(browserCreated.count(), 1);
    QCOMPARE(created.count(), 1);
    auto* cloud = created.first().at(0).value<DkCef::ICefZEBCloud*>();
    QVERIFY(cloud);
    QCOMPARE(created.first().at(1).toString(), QStringLiteral("https://drive.zebdocs.com/p"));
    QCOMPARE(created.first().at(2).toString(), QStringLiteral("c.pptx"));
    auto* popupCloud = dynamic_cast<DkCefZEBCloud*>(cloud);
    QVERIFY(popupCloud);
    QCOMPARE(popupCloud->handler(), popupHandler);
    QCOMPARE(popupHandler->owner(), popupCloud);
    delete cloud; // the receiver owns it
}

void TstDkHandler::loadError_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("frameUrl");
    QTest::addColumn<QString>("failedUrl");
    QTest::addColumn<QString>("page");

    const QString main = QStringLiteral("https://drive.zebdocs.com/home");
    QTest::newRow("main frame")
        << -105 << main << "https://drive.zebdocs.com/home"
        << "<html><body bgcolor=\"white\"><h2>Failed to load URL https://drive.zebdocs.com/home"
           " with error ERR_NAME_NOT_RESOLVED (-105).</h2></body></html>";
    QTest::newRow("subframe with the main frame's URL")
        << -7 << main << "https://ads.example/x"
        << "<html><body bgcolor=\"white\"><h2>Failed to load URL "
           "https://ads.example/x with error ERR_NAME_NOT_RESOLVED "
           "(-7).</h2></body></html>";
    QTest::newRow("markup in the URL is text")
        << -6 << main << "https://drive.zebdocs.com/<b>\"x\""
        << "<html><body bgcolor=\"white\"><h2>Failed to load URL "
           "https://drive.zebdocs.com/&lt;b&gt;&quot;x&quot; with error "
           "ERR_NAME_NOT_RESOLVED (-6).</h2></body></html>";
    QTest::newRow("aborted") << -3 << main << main << "";
    QTest::newRow("subframe with another URL") << -105 << "https://ads.example/frame"
                                               << "https://ads.example/frame"
                                               << "";
}

void TstDkHandler::loadError() {
    QFETCH(int, code);
    QFETCH(QString, frameUrl);
    QFETCH(QString, failedUrl);
    QFETCH(QString, page);

    CefRefPtr<FakeFrame> frame = frameUrl == m_browser->mainFrame->m_url
                                     ? m_browser->mainFrame
                                     : CefRefPtr<FakeFrame>(new FakeFrame(frameUrl, false));
    QSignalSpy error(m_handler.get(), &DkHandler::sendBrowserLoadError);
    m_handler->OnLoadError(m_browser.get(), frame.get(), static_cast<cef_errorcode_t>(code),
                           cef("ERR_NAME_NOT_RESOLVED"), cef(failedUrl));
    if (page.isEmpty()) {
        QCOMPARE(error.count(), 0);
        QCOMPARE(frame->loadedStrings.size(), 0);
        return;
    }
    QCOMPARE(frame->loadedStrings.size(), 1);
    QCOMPARE(frame->loadedStrings.first().text, page);
    QCOMPARE(frame->loadedStrings.first().url, failedUrl);
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.first(), (QVariantList{code, "ERR_NAME_NOT_RESOLVED"}));

    // Loading the error text is no navigation of the host's; the next one is.
    QSignalSpy before(m_handler.get(), &DkHandler::sendBeforeBrowse);
    QVERIFY(!m_handler->OnBeforeBrowse(
        m_browser.get(), frame.get(), new FakeRequest("data:text/html;charset=UTF-8,%3Chtml%3E", TT_EXPLICIT),
        false));
    QCOMPARE(before.count(), 0);
    QVERIFY(!m_handler->OnBeforeBrowse(m_browser.get(), frame.get(), new FakeRequest(failedUrl, TT_EXPLICIT),
                                       false));
    QCOMPARE(before.count(), 1);
}

void TstDkHandler::keys_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("vk");
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<int>("click");
    QTest::addColumn<bool>("devTools");

    const uint ctrl = EVENTFLAG_CONTROL_DOWN;
    const uint shift = EVENTFLAG_SHIFT_DOWN;
    QTest::newRow("F5") << int(KEYEVENT_KEYUP) << 0x74 << 0u << 1 << false;
    QTest::newRow("Ctrl+W") << int(KEYEVENT_KEYUP) << 0x57 << ctrl << 2 << false;
    QTest::newRow("Ctrl+Shift+Tab") << int(KEYEVENT_KEYUP) << 0x09 << (ctrl | shift) << 3 << false;
    QTest::newRow("Ctrl+Tab") << int(KEYEVENT_KEYUP) << 0x09 << ctrl << 4 << false;
    QTest::newRow("Ctrl+R") << int(KEYEVENT_KEYUP) << 0x52 << ctrl << 5 << false;
    QTest::newRow("Tab alone") << int(KEYEVENT_KEYUP) << 0x09 << 0u << 0 << false;
    QTest::newRow("Shift+Tab") << int(KEYEVENT_KEYUP) << 0x09 << shift << 0 << false;
    QTest::newRow("W alone") << int(KEYEVENT_KEYUP) << 0x57 << 0u << 0 << false;
    QTest::newRow("Alt+R") << int(KEYEVENT_KEYUP) << 0x52 << uint(EVENTFLAG_ALT_DOWN) << 0 << false;
    QTest::newRow("F5 pressed, not released") << int(KEYEVENT_RAWKEYDOWN) << 0x74 << 0u << 0 << false;
    QTest::newRow("F12") << int(KEYEVENT_KEYUP) << 0x7B << 0u << 0 << true;
    QTest::newRow("F12 pressed, not released") << int(KEYEVENT_RAWKEYDOWN) << 0x7B << 0u << 0 << false;
}

void TstDkHandler::keys() {
    QFETCH(int, type);
    QFETCH(int, vk);
    QFETCH(uint, modifiers);
    QFETCH(int, click);
    QFETCH(bool, devTools);

    CefKeyEvent event;
    event.type = static_cast<cef_key_event_type_t>(type);
    event.windows_key_code = vk;
    event.modifiers = modifiers;
    QSignalSpy spy(m_handler.get(), &DkHandler::sendVKClick);
    QVERIFY(!m_handler->OnKeyEvent(m_browser.get(), event, nullptr));
    QCOMPARE(spy.count(), click ? 1 : 0);
    if (click)
        QCOMPARE(spy.first().first().toInt(), click);
    QCOMPARE(m_browser->host->devToolsWindows, devTools ? QStringList{"cef_tool_dev"} : QStringList());
}

void TstDkHandler::keyStrokes_data() {
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("fullScreenExits");

    // As a keyboard sends them: "+Ctrl" presses, "-Ctrl" releases; each event carries the
    // modifiers held at that moment.
    QTest::newRow("Ctrl+W, W released first") << "+Ctrl +W -W -Ctrl" << false << 2 << 0;
    QTest::newRow("Ctrl+W, Ctrl released first") << "+Ctrl +W -Ctrl -W" << false << 2 << 0;
    QTest::newRow("Ctrl+Tab, Ctrl released first") << "+Ctrl +Tab -Ctrl -Tab" << false << 4 << 0;
    QTest::newRow("Ctrl+Shift+Tab, modifiers released first")
        << "+Ctrl +Shift +Tab -Shift -Ctrl -Tab" << false << 3 << 0;
    QTest::newRow("Ctrl+R, Ctrl released first") << "+Ctrl +R -Ctrl -R" << false << 5 << 0;
    QTest::newRow("Ctrl pressed while W is down") << "+W +Ctrl -W -Ctrl" << false << 0 << 0;
    QTest::newRow("Escape in full screen") << "+Esc -Esc" << true << 0 << 1;
    QTest::newRow("Escape, no full screen") << "+Esc -Esc" << false << 0 << 0;
    QTest::newRow("Ctrl+W in full screen, Ctrl released first") << "+Ctrl +W -Ctrl -W" << true << 2 << 0;
}

void TstDkHandler::keyStrokes() {
    QFETCH(QString, strokes);
    QFETCH(bool, fullScreen);
    QFETCH(int, click);
    QFETCH(int, fullScreenExits);

    const QHash<QString, int> codes{{"Ctrl", 0x11}, {"Shift", 0x10}, {"W", 0x57},
                                    {"R", 0x52},    {"Tab", 0x09},   {"Esc", 0x1B}};
    const QHash<QString, uint32> modifierOf{{"Ctrl", EVENTFLAG_CONTROL_DOWN},
                                            {"Shift", EVENTFLAG_SHIFT_DOWN}};
    m_handler->OnFullscreenModeChange(m_browser.get(), fullScreen);
    QSignalSpy spy(m_handler.get(), &DkHandler::sendVKClick);
    uint32 held = EVENTFLAG_NONE;
    for (const QString& stroke : strokes.split(QLatin1Char(' '))) {
        const QString name = stroke.mid(1);
        QVERIFY2(codes.contains(name), qPrintable(name));
        const bool down = stroke.startsWith(QLatin1Char('+'));
        if (down)
            held |= modifierOf.value(name);
        else
            held &= ~modifierOf.value(name);
        CefKeyEvent event;
        event.type = down ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
        event.windows_key_code = codes.value(name);
        event.modifiers = held;
        QVERIFY(!m_handler->OnKeyEvent(m_browser.get(), event, nullptr));
    }
    QCOMPARE(spy.count(), click ? 1 : 0);
    if (click)
        QCOMPARE(spy.first().first().toInt(), click);
    QCOMPARE(m_browser->host->fullScreenExits, fullScreenExits);
}

void TstDkHandler::callbackEscaping_data() {
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("base64");
    QTest::addColumn<QString>("script");

    QTest::newRow("single quote") << "it's" << false << "page.cb('it\\'s')";
    QTest::newRow("backslash") << "a\\b" << false << "page.cb('a\\\\b')";
    QTest::newRow("line ends") << "1\r\n2" << false << "page.cb('1\\r\\n2')";
    QTest::newRow("Base64") << "it's" << true << "page.cb('aXQncw==')";
}

void TstDkHandler::callbackEscaping() {
    QFETCH(QString, result);
    QFETCH(bool, base64);
    QFETCH(QString, script);

    m_handler->OnAfterCreated(m_browser.get());
    m_handler->receCallbackToJSRaw(QStringLiteral("page.cb"), result, base64);
    QCOMPARE(m_browser->mainFrame->scripts.size(), 1);
    QCOMPARE(m_browser->mainFrame->scripts.first().text, script);
    QCOMPARE(m_browser->mainFrame->scripts.first().url, m_browser->mainFrame->m_url);
    const QByteArray log = todaysLog();
    QVERIFY2(log.contains("invokeMainFrameJS:page.cb (" + QByteArray::number(script.size()) + " chars)"),
             log.right(300));
    if (!base64)
        QVERIFY(!log.contains(result.toUtf8()));
    m_handler->OnBeforeClose(m_browser.get());
}

void TstDkHandler::callbackWithBadNameIsDropped() {
    m_handler->OnAfterCreated(m_browser.get());
    m_handler->receCallbackToJSRaw(QStringLiteral("x;alert(document.cookie)"), QStringLiteral("r"), false);
    m_handler->receCallbackToJSRaw(QString(), QStringLiteral("r"), false);
    QCOMPARE(m_browser->mainFrame->scripts.size(), 0);
    // The bridge's own answers go the same way.
    m_handler->proxy()->dispatchQuery(QStringLiteral(
        R"(q({"method":"common.event.addEventListener","params":{"eventName":"ondragenter","callbackName":"onDrop"}}))"));
    m_handler->proxy()->dragFilesEntered({QStringLiteral("/a")});
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->mainFrame->scripts.size(), 1, 20000);
    QCOMPARE(m_browser->mainFrame->scripts.first().text, QStringLiteral(R"(onDrop('{"files":["/a"]}'))"));
    m_handler->OnBeforeClose(m_browser.get());
}

void TstDkHandler::scriptWithoutBrowserIsDropped() {
    m_handler->receExecuteJavaScript(QStringLiteral("x()"));
    m_handler->OnAfterCreated(m_browser.get());
    QCOMPARE(m_browser->mainFrame->scripts.size(), 0);
    m_handler->receExecuteJavaScript(QStringLiteral("y()"));
    QCOMPARE(m_browser->mainFrame->scripts.size(), 1);
    m_handler->OnBeforeClose(m_browser.get());
    m_handler->receExecuteJavaScript(QStringLiteral("z()"));
    QCOMPARE(m_browser->mainFrame->scripts.size(), 1);
}

void TstDkHandler::dragEnter_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("event");

    QTest::newRow("files") << QStringList{"/home/u/a b.txt", "/home/u/c"}
                           << R"({"files":["/home/u/a b.txt","/home/u/c"]})";
    QTest::newRow("text without files") << QStringList{} << R"({"files":[]})";
}

void TstDkHandler::dragEnter() {
    QFETCH(QStringList, files);
    QFETCH(QString, event);

    m_handler->proxy()->dispatchQuery(QStringLiteral(
        R"(q({"method":"common.event.addEventListener","params":{"eventName":"ondragenter","callbackName":"d","isResultBase64":true}}))"));
    QSignalSpy spy(m_handler->proxy().get(), &DkCefProxy::sendCallbackToJSRaw);
    QVERIFY(!m_handler->OnDragEnter(m_browser.get(), new FakeDragData(files), DRAG_OPERATION_COPY));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), (QVariantList{"d", event, true}));
}

void TstDkHandler::contextMenuIsEmptied() {
    CefRefPtr<FakeMenuModel> model = new FakeMenuModel;
    m_handler->OnBeforeContextMenu(m_browser.get(), m_browser->mainFrame.get(), nullptr, model.get());
    QCOMPARE(model->GetCount(), 0);
}

void TstDkHandler::displayEvents() {
    QSignalSpy title(m_handler.get(), &DkHandler::sendTitleChange);
    QSignalSpy icon(m_handler.get(), &DkHandler::sendIconUrlChange);
    m_handler->OnTitleChange(m_browser.get(), cef(QStringLiteral("文档 1")));
    m_handler->OnFaviconURLChange(m_browser.get(), {});
    m_handler->OnFaviconURLChange(m_browser.get(),
                                  {cef("https://drive.zebdocs.com/a.ico"), cef("https://x/b.ico")});
    QCOMPARE(title.count(), 1);
    QCOMPARE(title.first().first().toString(), QStringLiteral("文档 1"));
    QCOMPARE(icon.count(), 1);
    QCOMPARE(icon.first().first().toString(), QStringLiteral("https://drive.zebdocs.com/a.ico"));

    QList<bool> seen;
    connect(
        m_handler.get(), &DkHandler::sendFullscreenModeChange, this, [&](bool& value) { seen << value; },
        Qt::DirectConnection);
    m_handler->OnFullscreenModeChange(m_browser.get(), true);
    m_handler->OnFullscreenModeChange(m_browser.get(), false);
    QCOMPARE(seen, (QList<bool>{true, false}));

    QSignalSpy loadEnd(m_handler.get(), &DkHandler::sendBrowserLoadEnd);
    m_handler->OnLoadEnd(m_browser.get(), new FakeFrame(QStringLiteral("https://ads.example/"), false), 200);
    m_handler->OnLoadEnd(m_browser.get(), m_browser->mainFrame.get(), 404);
    QCOMPARE(loadEnd.count(), 2);
}

void TstDkHandler::closing() {
    CefRefPtr<FakeBrowser> second = new FakeBrowser(8, QStringLiteral("https://drive.zebdocs.com/second"));
    m_handler->OnAfterCreated(m_browser.get());
    m_handler->OnAfterCreated(second.get());
    QCOMPARE(m_handler->firstBrowser().get(), static_cast<CefBrowser*>(m_browser.get()));

    QSignalSpy close(m_handler.get(), &DkHandler::sendCloseBrowser);
    QVERIFY(m_handler->DoClose(m_browser.get()));
    QCOMPARE(close.count(), 1);
    m_handler->OnBeforeClose(new FakeBrowser(7, QString())); // matched by identity, not by object
    QCOMPARE(m_handler->browsers().size(), std::size_t(1));
    QCOMPARE(m_handler->firstBrowser().get(), static_cast<CefBrowser*>(second.get()));
    m_handler->OnBeforeClose(second.get());
    QVERIFY(!m_handler->firstBrowser());
}

void TstDkHandler::processMessages() {
    QVERIFY(m_handler->OnProcessMessageReceived(m_browser.get(), PID_RENDERER,
                                                CefProcessMessage::Create("notify_browser_pid")));
    QVERIFY(m_handler->OnProcessMessageReceived(m_browser.get(), PID_RENDERER,
                                                CefProcessMessage::Create("notify_script_exception")));
    // No router before the browser exists.
    QVERIFY(!m_handler->OnProcessMessageReceived(m_browser.get(), PID_RENDERER,
                                                 CefProcessMessage::Create("other")));
}

namespace {

// A page query as the page side's router sends it from the main frame.
CefRefPtr<CefProcessMessage> queryMessage(const QString& request, int id) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("cefQueryMsg");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetString(0, "query");
    args->SetInt(1, 1);
    args->SetInt(2, id);
    args->SetString(3, CefString(request.toStdU16String()));
    args->SetBool(4, false);
    return message;
}

} // namespace

void TstDkHandler::routerForwardsQueriesUntilTheBrowserCloses() {
    QSignalSpy closed(m_handler->proxy().get(), &DkCefProxy::sendCloseWindow);
    const QString request = QStringLiteral(R"(q({"method":"closeWindow"}))");
    QVERIFY(!m_handler->OnProcessMessageReceived(m_browser.get(), PID_RENDERER, queryMessage(request, 1)));

    m_handler->OnAfterCreated(m_browser.get());
    QVERIFY(m_handler->OnProcessMessageReceived(m_browser.get(), PID_RENDERER, queryMessage(request, 2)));
    QVERIFY(closed.wait(20000)); // through the router to OnQuery and on to the bridge
    QCOMPARE(closed.count(), 1);
    // Another browser's messages do not reach this browser's router.
    CefRefPtr<FakeBrowser> stranger = new FakeBrowser(8, QStringLiteral("https://drive.zebdocs.com/home"));
    QVERIFY(!m_handler->OnProcessMessageReceived(stranger.get(), PID_RENDERER, queryMessage(request, 3)));

    m_handler->OnBeforeClose(m_browser.get());
    QVERIFY(!m_handler->OnProcessMessageReceived(m_browser.get(), PID_RENDERER, queryMessage(request, 4)));
    QCoreApplication::processEvents();
    QCOMPARE(closed.count(), 1);
}

void TstDkHandler::queryOrigins_data() {
    QTest::addColumn<QString>("frameUrl");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("loggedOrigin");

    QTest::newRow("drive") << "https://drive.zebdocs.com/home?x=1" << true << "";
    QTest::newRow("account") << "https://account.zebdocs.com/login" << true << "";
    QTest::newRow("payment") << "https://pay.zebdocs.com/" << true << "";
    QTest::newRow("other site") << "https://evil.example/steal?ssid=1" << false << "https://evil.example";
    QTest::newRow("look-alike host") << "https://drive.zebdocs.com.evil.example/" << false
                                     << "https://drive.zebdocs.com.evil.example";
    QTest::newRow("plain http") << "http://drive.zebdocs.com/" << false << "http://drive.zebdocs.com";
    QTest::newRow("other port") << "https://drive.zebdocs.com:8443/" << false
                                << "https://drive.zebdocs.com:8443";
    QTest::newRow("local file") << "file:///tmp/page.html" << false << "file:";
    QTest::newRow("no URL") << "" << false << ":";
}

void TstDkHandler::queryOrigins() {
    QFETCH(QString, frameUrl);
    QFETCH(bool, accepted);
    QFETCH(QString, loggedOrigin);

    QSignalSpy spy(m_handler->proxy().get(), &DkCefProxy::sendOpenPayment);
    const QString request = QStringLiteral(R"(q({"method":"openPayment","csource":"SECRETPAYLOAD"}))");
    QVERIFY(
        m_handler->OnQuery(m_browser.get(), new FakeFrame(frameUrl, false), 1, cef(request), false, nullptr));
    QCOMPARE(spy.count(), 0); // queued to the bridge
    if (accepted) {
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.first().first().toString(), QStringLiteral("SECRETPAYLOAD"));
        return;
    }
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    const QByteArray log = todaysLog();
    QVERIFY2(log.contains("cefQuery refused from origin " + loggedOrigin.toUtf8() + " ("), log.right(300));
    QVERIFY(!log.contains("SECRETPAYLOAD"));
    QVERIFY(!log.contains("ssid=1"));
}

void TstDkHandler::popupQueriesDispatchAtOnce() {
    CefRefPtr<DkHandler> popup =
        new DkHandler(true, QStringLiteral("https://drive.zebdocs.com/p"), QString(), nullptr);
    QSignalSpy spy(popup->proxy().get(), &DkCefProxy::sendCloseWindow);
    QVERIFY(popup->OnQuery(m_browser.get(), m_browser->mainFrame.get(), 1,
                           cef(R"(q({"method":"closeWindow"}))"), false, nullptr));
    QCOMPARE(spy.count(), 1);
}

QTEST_MAIN(TstDkHandler)
#include "tst_dkhandler.moc"
