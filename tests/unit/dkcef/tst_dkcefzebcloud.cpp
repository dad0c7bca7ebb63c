#include "cef_runtime_loader.h"
#include "dkcefproxy.h"
#include "dkcefzebcloud.h"
#include "dkhandler.h"
#include "fakecef.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

using DkCef::DkCefProxy;
using DkCef::DkCefZEBCloud;
using DkCef::DkHandler;
using DkCef::ICefZEBCloud;

namespace {

// A host view that implements only some of the slots.
class PartialReceiver : public QObject {
    Q_OBJECT

public:
    QStringList calls;
    QList<ICefZEBCloud*> clouds;
    QThread* deliveredOn = nullptr;
    // Released once receNotifyWindowCreated has written all of its state, for a receiver
    // that lives on another thread.
    QSemaphore windowCreated;

signals:
    void sendVipUpgrade();

public slots:
    void receOpenFile(const QString& fileId, const QString& fileName) {
        calls << "openFile:" + fileId + "," + fileName;
    }
    void receCloseBrowser() { calls << QStringLiteral("closeBrowser"); }
    void receBrowserPopup(const QString& url, bool& dealed) {
        calls << "popup:" + url;
        dealed = true;
    }
    void receDownloadFiles(const QStringList& files) { calls << "download:" + QString::number(files.size()); }
    void receCancelFileUpload(const QString& path) { calls << "cancelUpload:" + path; }
    void receUploadFile(const QString& g, const QString& p, const QString& f, const QString& path,
                        bool isDir) {
        calls << QStringLiteral("upload:%1,%2,%3,%4,%5").arg(g, p, f, path).arg(isDir);
    }
    void receVerifyCallback(const QString& ssid) { calls << "verify:" + ssid; }
    void receLoginCallback(const QString& code) { calls << "login:" + code; }
    void receNotifyWindowCreated(ICefZEBCloud* cloud, const QString& url, const QString& name) {
        clouds << cloud;
        deliveredOn = QThread::currentThread();
        calls << "created:" + url + "," + name;
        windowCreated.release();
    }
};

// A receiver that names the browser type with its namespace.
class QualifiedReceiver : public QObject {
    Q_OBJECT

public:
    QList<DkCef::ICefZEBCloud*> clouds;

public slots:
    void receNotifyWindowCreated(DkCef::ICefZEBCloud* cloud, const QString&, const QString&) {
        clouds << cloud;
    }
};

CefRefPtr<FakeBrowser> browserIn(QWidget* window, int id) {
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(id, QStringLiteral("https://drive.zebdocs.com/home"));
    browser->host->window = window->winId();
    return browser;
}

} // namespace

class TstDkCefZEBCloud : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void loadUrlNeedsWindowInfoAndUrl_data();
    void loadUrlNeedsWindowInfoAndUrl();
    void loadUrlBeforeAndAfterCreation();
    void lifecycleReachesTheBrowser();
    void withoutBrowser();
    void resizeBeforeAndAfterCreation();
    void popupInstanceMovesIntoTheHost();
    void receiverGetsOnlyItsSlots();
    void loginReceiver();
    void vipUpgradeFromTheReceiver();
    void popupInstanceCrossesThreadsQueued();
    void popupInstanceForQualifiedReceiver();
};

void TstDkCefZEBCloud::initTestCase() {
    cefwrapper::setRuntimePath(qEnvironmentVariable("ZEB_BINARY_DIR").toStdString() +
                               "/lib/zebdocs/3rdparty/cef/libcef.so");
    QVERIFY2(cefwrapper::loadRuntime(), cefwrapper::loadError().c_str());
}

void TstDkCefZEBCloud::loadUrlNeedsWindowInfoAndUrl_data() {
    QTest::addColumn<bool>("windowInfo");
    QTest::addColumn<QString>("url");

    QTest::newRow("no window info") << false << "https://drive.zebdocs.com/";
    QTest::newRow("empty URL") << true << "";
}

void TstDkCefZEBCloud::loadUrlNeedsWindowInfoAndUrl() {
    QFETCH(bool, windowInfo);
    QFETCH(QString, url);

    QWidget host;
    DkCefZEBCloud cloud;
    if (windowInfo)
        cloud.setWindowInfo(QSize(300, 200), host.winId());
    QVERIFY(!cloud.loadUrl(url));
    // Nothing was created: the next valid call is still the first one.
    cloud.setWindowInfo(QSize(300, 200), host.winId());
    QVERIFY(cloud.loadUrl(QStringLiteral("about:blank")));
    QVERIFY(!cloud.loadUrl(QStringLiteral("about:blank")));
}

void TstDkCefZEBCloud::loadUrlBeforeAndAfterCreation() {
    QWidget host;
    QWidget view(&host);
    DkCefZEBCloud cloud;
    cloud.setWindowInfo(QSize(300, 200), host.winId());
    QVERIFY(cloud.loadUrl(QStringLiteral("https://drive.zebdocs.com/a")));
    QVERIFY(!cloud.loadUrl(QStringLiteral("https://drive.zebdocs.com/b")));

    CefRefPtr<FakeBrowser> browser = browserIn(&view, 3);
    QSignalSpy created(cloud.handler(), &DkHandler::sendBrowserCreated);
    cloud.handler()->OnAfterCreated(browser.get());
    QCOMPARE(created.count(), 1);
    QVERIFY(cloud.loadUrl(QStringLiteral("https://drive.zebdocs.com/c")));
    QCOMPARE(browser->mainFrame->loadedUrls, QStringList{"https://drive.zebdocs.com/c"});
    QCOMPARE(cloud.url(), QStringLiteral("https://drive.zebdocs.com/home"));
    cloud.setFocus();
    cloud.notifyMoveOrResizeStarted();
    QCOMPARE(browser->host->focusCalls, 1);
    QCOMPARE(browser->host->moveResizeCalls, 1);
    cloud.handler()->OnBeforeClose(browser.get());
}

void TstDkCefZEBCloud::lifecycleReachesTheBrowser() {
    QWidget host;
    QWidget view(&host);
    DkCefZEBCloud cloud;
    QVERIFY(!cloud.setLifecycleState(ICefZEBCloud::LifecycleFrozen)); // no browser yet
    QCOMPARE(cloud.recommendedLifecycleState(), int(ICefZEBCloud::LifecycleActive));
    cloud.exitFullScreen(); // nothing to leave, nothing breaks
    CefRefPtr<FakeBrowser> browser = browserIn(&view, 5);
    cloud.handler()->OnAfterCreated(browser.get());
    browser->host->recommended = LIFECYCLE_STATE_FROZEN; // the engine's advice is passed on
    QCOMPARE(cloud.recommendedLifecycleState(), int(ICefZEBCloud::LifecycleFrozen));
    cloud.exitFullScreen();
    QCOMPARE(browser->host->fullScreenExits, 1);
    QVERIFY(!cloud.setLifecycleState(ICefZEBCloud::LifecycleFrozen)); // still shown
    cloud.wasHidden(true);
    QVERIFY(browser->host->hidden);
    QVERIFY(cloud.setLifecycleState(ICefZEBCloud::LifecycleDiscarded));
    QCOMPARE(cloud.lifecycleState(), int(ICefZEBCloud::LifecycleDiscarded));
    QVERIFY(!cloud.setLifecycleState(7));
    QCOMPARE(cloud.lifecycleState(), int(ICefZEBCloud::LifecycleDiscarded));
    cloud.wasHidden(false);
    QVERIFY(cloud.setLifecycleState(ICefZEBCloud::LifecycleActive));
    QCOMPARE(cloud.lifecycleState(), int(ICefZEBCloud::LifecycleActive));
    cloud.handler()->OnBeforeClose(browser.get());
}

// Calls before the browser exists are not kept for it, except the size.
void TstDkCefZEBCloud::withoutBrowser() {
    QWidget host;
    QWidget view(&host);
    DkCefZEBCloud cloud;
    QCOMPARE(cloud.url(), QString());
    cloud.setFocus();
    cloud.notifyMoveOrResizeStarted();
    cloud.resize(10, 10);

    CefRefPtr<FakeBrowser> browser = browserIn(&view, 6);
    cloud.handler()->OnAfterCreated(browser.get());
    QCoreApplication::processEvents();
    QCOMPARE(browser->host->focusCalls, 0);
    QCOMPARE(browser->host->moveResizeCalls, 0);
    QCOMPARE(view.geometry(), QRect(0, 0, 10, 10));
    cloud.setFocus();
    QCOMPARE(browser->host->focusCalls, 1);
    cloud.handler()->OnBeforeClose(browser.get());
    // Closed: the calls reach nothing any more.
    cloud.setFocus();
    cloud.notifyMoveOrResizeStarted();
    cloud.resize(30, 30);
    QCOMPARE(browser->host->focusCalls, 1);
    QCOMPARE(browser->host->moveResizeCalls, 0);
    QCOMPARE(view.geometry(), QRect(0, 0, 10, 10));
}

void TstDkCefZEBCloud::resizeBeforeAndAfterCreation() {
    QWidget host;
    QWidget view(&host);
    view.setGeometry(5, 5, 10, 10);
    DkCefZEBCloud cloud;
    cloud.resize(640, 480); // stored for the browser to come
    CefRefPtr<FakeBrowser> browser = browserIn(&view, 4);
    cloud.handler()->OnAfterCreated(browser.get());
    QCOMPARE(view.geometry(), QRect(0, 0, 640, 480));
    cloud.resize(800, 600);
    QCOMPARE(view.geometry(), QRect(0, 0, 800, 600));
    cloud.handler()->OnBeforeClose(browser.get());
}

void TstDkCefZEBCloud::popupInstanceMovesIntoTheHost() {
    QWidget hiddenParent;
    QWidget popupView(&hiddenParent);
    QWidget host;
    CefRefPtr<DkHandler> handler =
        new DkHandler(true, QStringLiteral("https://drive.zebdocs.com/p"), QString(), nullptr);
    CefRefPtr<FakeBrowser> browser = browserIn(&popupView, 5);
    handler->OnAfterCreated(browser.get());

    DkCefZEBCloud cloud(handler.get());
    QCOMPARE(handler->owner(), &cloud);
    cloud.setWindowInfo(QSize(100, 100), host.winId());
    QVERIFY(cloud.loadUrl(QStringLiteral("https://drive.zebdocs.com/p")));
    QCOMPARE(popupView.parentWidget(), &host);
    QCOMPARE(browser->mainFrame->loadedUrls, QStringList{"https://drive.zebdocs.com/p"});
    QVERIFY(cloud.loadUrl(QStringLiteral("https://drive.zebdocs.com/q")));
    QCOMPARE(browser->mainFrame->loadedUrls.size(), 2);
    handler->OnBeforeClose(browser.get());
    popupView.setParent(&hiddenParent);
}

void TstDkCefZEBCloud::receiverGetsOnlyItsSlots() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    DkCefZEBCloud cloud;
    PartialReceiver receiver;
    cloud.connectReceiver(&receiver);
    DkCefProxy* proxy = cloud.handler()->proxy().get();

    proxy->dispatchQuery(QStringLiteral(R"(q({"method":"openFile","url":"d1","fileName":"a.docx"}))"));
    proxy->dispatchQuery(QStringLiteral(R"(q({"method":"identityFinish"}))"));
    proxy->dispatchQuery(
        QStringLiteral(R"(q({"method":"callFileDownload","files":[{"id":"1","ftype":"file"}]}))"));
    proxy->dispatchQuery(QStringLiteral(R"(q({"method":"cancelFileUpload","path":"/home/u/资料"}))"));
    proxy->dispatchQuery(QStringLiteral(R"(q({"method":"openPayment","csource":"x"}))")); // no slot for it
    proxy->dispatchQuery(
        QStringLiteral(R"(q({"method":"verifyCallback","ssid":"s"}))")); // login slots not connected
    QCOMPARE(receiver.calls,
             (QStringList{"openFile:d1,a.docx", "closeBrowser", "download:1", "cancelUpload:/home/u/资料"}));

    bool dealed = false;
    emit cloud.handler()->sendBrowserPopup(QStringLiteral("https://x/"), dealed);
    QVERIFY2(dealed, "the pop-up question is answered synchronously");
    emit cloud.handler()->sendCloseBrowser();
    QCOMPARE(receiver.calls.mid(4), (QStringList{"popup:https://x/", "closeBrowser"}));
}

void TstDkCefZEBCloud::loginReceiver() {
    DkCefZEBCloud cloud;
    PartialReceiver receiver;
    cloud.connectLoginReceiver(&receiver);
    DkCefProxy* proxy = cloud.handler()->proxy().get();
    proxy->dispatchQuery(QStringLiteral(R"(q({"method":"verifyCallback","ssid":"s-9"}))"));
    proxy->dispatchQuery(QStringLiteral(R"(q({"method":"loginCallback","randCode":4711}))"));
    proxy->dispatchQuery(QStringLiteral(R"(q({"method":"openFile","url":"d"}))")); // not a login connection
    QCOMPARE(receiver.calls, (QStringList{"verify:s-9", "login:4711"}));
}

void TstDkCefZEBCloud::vipUpgradeFromTheReceiver() {
    DkCefZEBCloud cloud;
    PartialReceiver receiver;
    cloud.connectReceiver(&receiver);
    DkCefProxy* proxy = cloud.handler()->proxy().get();
    proxy->dispatchQuery(QStringLiteral(
        R"(q({"method":"common.event.addEventListener","params":{"eventName":"vipUpgradeListener","callbackName":"vip"}}))"));
    QSignalSpy spy(proxy, &DkCefProxy::sendCallbackToJSRaw);
    emit receiver.sendVipUpgrade();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), (QVariantList{"vip", "", false}));
}

void TstDkCefZEBCloud::popupInstanceCrossesThreadsQueued() {
    auto opener = std::make_shared<DkCefZEBCloud>();
    QThread thread;
    PartialReceiver receiver;
    receiver.moveToThread(&thread);
    thread.start();
    opener->connectReceiver(&receiver);

    CefRefPtr<DkHandler> popup = new DkHandler(true, QStringLiteral("https://drive.zebdocs.com/p"),
                                               QStringLiteral("n.docx"), opener.get());
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(6, QStringLiteral("about:blank"));
    popup->OnAfterCreated(browser.get());
    QVERIFY(receiver.windowCreated.tryAcquire(1, 20000));
    // The receiver's state is read only once its thread has finished with it.
    thread.quit();
    QVERIFY(thread.wait(20000));
    QCOMPARE(receiver.deliveredOn, &thread);
    QCOMPARE(receiver.calls, QStringList{QStringLiteral("created:https://drive.zebdocs.com/p,n.docx")});
    QCOMPARE(receiver.clouds.size(), 1);
    QCOMPARE(dynamic_cast<DkCefZEBCloud*>(receiver.clouds.first())->handler(), popup.get());
    popup->OnBeforeClose(browser.get());
    delete receiver.clouds.first();
}

void TstDkCefZEBCloud::popupInstanceForQualifiedReceiver() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral("connect")));
    auto opener = std::make_shared<DkCefZEBCloud>();
    QualifiedReceiver receiver;
    opener->connectReceiver(&receiver);
    CefRefPtr<DkHandler> popup = new DkHandler(true, QStringLiteral("https://x/"), QString(), opener.get());
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(11, QStringLiteral("about:blank"));
    popup->OnAfterCreated(browser.get());
    QCOMPARE(receiver.clouds.size(), 1);
    popup->OnBeforeClose(browser.get());
    delete receiver.clouds.first();
}

QTEST_MAIN(TstDkCefZEBCloud)
#include "tst_dkcefzebcloud.moc"
