// The tab web view and the document tab with browser instances that record what they are
// asked (no engine) in a main window reduced to its tab stack.
#include "dklumowebview.h"
#include "dkmultiwindowsmanager.h"
#include "dkpopupwebdialog.h"
#include "dkpreferences.h"
#include "dktabkind.h"
#include "dkwebviewtab.h"
#include "fakebrowser.h"
#include "fakemultiwindows.h"
#include "zebtesturlrecorder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

class TstDkLumoWebview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void browserWindowWaitsForAUsableSize_data();
    void browserWindowWaitsForAUsableSize();
    void browserInAWindowNotShownGetsItsLaidOutSize();
    void nullUrlIsKeptAndNothingElse();
    void spinnerOnlyUntilTheFirstLoadEnd();
    void errorPageAnyNumberOfTimes();
    void openFileMakesADocumentTabOnce();
    void openedUrlOnlyActivatesAndDropsThePopupBrowser();
    void popupBrowserBecomesTheTabsBrowser();
    void externalLinksGoToTheDesktop();
    void refusedTabTakesItsPopupBrowserAlong();
    void popupDecision_data();
    void popupDecision();
    void tabTitleAndUrl();
    void linkInABackgroundTabSwitchesToIt();
    void keyShortcuts();
    void closeAndSignOut();
    void transferStatesReachTheirOwnPage();
    void fullScreenInAndOut();
    void leavingFullScreenForAnyReason_data();
    void leavingFullScreenForAnyReason();
    void paymentDialogRequestAndClose();
    void paymentCloseButtonRules();
    void webPaymentOnlyForWebUrls();
    void backgroundDocumentTabFreezesAndWakes();

private:
    DkWebviewTab* addTab(const QString& url, int mode, const QString& title, DkTabKind kind);
    static FakeCloud* cloudOf(DkLumoWebview* view);
    static bool invoke(QObject* object, const char* slot);

    std::unique_ptr<FakeMultiWindows> m_window;
    QTemporaryDir m_root;
    ZebTestUrlRecorder m_desktop;
};

void TstDkLumoWebview::initTestCase() {
    // No session bus: showing a file in the file manager falls back to opening its folder.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumowebview-test-bus");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_desktop, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_desktop, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_desktop, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_desktop, "open");
}

void TstDkLumoWebview::cleanupTestCase() {
    for (const char* scheme : {"mailto", "file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TstDkLumoWebview::init() {
    m_window = std::make_unique<FakeMultiWindows>();
    m_window->window.show();
    DkMultiWindowsManager::instance()->setMultiWindows(m_window.get());
}

void TstDkLumoWebview::cleanup() {
    DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
    m_window.reset();
    DkWebviewTab::setSystemRoot(QString());
}

DkWebviewTab* TstDkLumoWebview::addTab(const QString& url, int mode, const QString& title, DkTabKind kind) {
    auto* tab = new DkWebviewTab(nullptr, url, mode, title, kind, nullptr);
    if (mode == 0)
        DkMultiWindowsManager::instance()->addHomeTab(tab);
    else if (!DkMultiWindowsManager::instance()->addTab(tab))
        return nullptr;
    tab->loadPage();
    DkMultiWindowsManager::instance()->activateTab(tab);
    return tab;
}

FakeCloud* TstDkLumoWebview::cloudOf(DkLumoWebview* view) {
    for (FakeCloud* cloud : FakeCloud::all()) {
        if (cloud->receivers.contains(view))
            return cloud;
    }
    return nullptr;
}

bool TstDkLumoWebview::invoke(QObject* object, const char* slot) {
    return QMetaObject::invokeMethod(object, slot, Qt::DirectConnection);
}

void TstDkLumoWebview::browserWindowWaitsForAUsableSize_data() {
    QTest::addColumn<bool>("byShow");
    QTest::newRow("first shown") << true;
    QTest::newRow("resized while visible") << false;
}

void TstDkLumoWebview::browserWindowWaitsForAUsableSize() {
    QFETCH(bool, byShow);
    QWidget host;
    auto* view = new DkLumoWebview(&host, nullptr);
    FakeCloud* cloud = cloudOf(view);
    QVERIFY(cloud);
    view->resize(0, 0);
    if (!byShow)
        host.show();
    view->load(QStringLiteral("https://drive.zebdocs.com/"));
    QCOMPARE(view->browserState(), 1);
    QVERIFY(cloud->loads.isEmpty());
    if (byShow) {
        view->resize(320, 200);
        QCOMPARE(view->browserState(), 1); // not visible yet
        host.show();
    } else {
        view->resize(320, 200);
    }
    QCOMPARE(view->browserState(), 2);
    QCOMPARE(cloud->windowSize, QSize(320, 200));
    QCOMPARE(cloud->windowParent, view->winId());
    QCOMPARE(cloud->loads, QStringList{"https://drive.zebdocs.com/"});
    // Later loads navigate the same browser.
    view->load(QStringLiteral("https://drive.zebdocs.com/b"));
    QCOMPARE(cloud->loads.size(), 2);
    QCOMPARE(view->browserState(), 2);
}

void TstDkLumoWebview::browserInAWindowNotShownGetsItsLaidOutSize() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 40, 0, 0);
    auto* view = new DkLumoWebview(&window, nullptr);
    layout->addWidget(view);
    window.resize(500, 340);
    FakeCloud* cloud = cloudOf(view);
    QVERIFY(cloud);
    // Not shown: the view still has the size it was made with, not the one it will show.
    view->load(QStringLiteral("https://drive.zebdocs.com/"));
    QCOMPARE(view->browserState(), 2);
    QCOMPARE(cloud->windowSize, QSize(500, 300));
    QCOMPARE(cloud->loads, QStringList{"https://drive.zebdocs.com/"});
    window.show();
    QCOMPARE(view->size(), QSize(500, 300));
}

void TstDkLumoWebview::nullUrlIsKeptAndNothingElse() {
    QWidget host;
    host.resize(300, 200);
    host.show();
    auto* view = new DkLumoWebview(&host, nullptr);
    view->resize(300, 200);
    view->load(QString());
    QCOMPARE(view->browserState(), 0);
    QVERIFY(cloudOf(view)->loads.isEmpty());
    QCOMPARE(cloudOf(view)->windowParent, WId(0));
}

void TstDkLumoWebview::spinnerOnlyUntilTheFirstLoadEnd() {
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("Corvane文档"), TabHome);
    DkLumoWebview* view = home->webview();
    QVERIFY(invoke(view, "receBrowserCreated"));
    QVERIFY(view->isWaitShown());
    QVERIFY(invoke(view, "receJsLoadedFinished"));
    QVERIFY(!view->isWaitShown());
    QVERIFY(invoke(view, "receBeforeBrowse"));
    QVERIFY(view->isWaitShown());
    QVERIFY(invoke(view, "receBrowserLoadEnd"));
    QVERIFY(!view->isWaitShown());
    // Never again, whatever the page does next.
    for (const char* slot : {"receBeforeBrowse", "receBrowserCreated", "receBeforeBrowse"}) {
        QVERIFY(invoke(view, slot));
        QVERIFY(!view->isWaitShown());
    }

    // Other tabs show loading in the strip only.
    DkWebviewTab* doc =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/1"), 2, QStringLiteral("x"), TabWord);
    QVERIFY(invoke(doc->webview(), "receBeforeBrowse"));
    QVERIFY(!doc->webview()->isWaitShown());
}

void TstDkLumoWebview::errorPageAnyNumberOfTimes() {
    DkWebviewTab* tab =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/2"), 2, QStringLiteral("y"), TabPdf);
    DkLumoWebview* view = tab->webview();
    FakeCloud* cloud = cloudOf(view);
    QCOMPARE(cloud->loads.size(), 1);
    for (int round = 0; round < 3; ++round) {
        QVERIFY(
            QMetaObject::invokeMethod(view, "receBrowserLoadError", Q_ARG(int, -102), Q_ARG(QString, "x")));
        QVERIFY(view->isErrorPageShown());
        QVERIFY(!view->isWaitShown());
        QVERIFY(
            QMetaObject::invokeMethod(tab, "receBrowserLoadError", Q_ARG(int, -102), Q_ARG(QString, "x")));
        QVERIFY(!tab->isLoading());
        // The retry button loads the stored URL again.
        QVERIFY(invoke(view, "onErrorPageClick"));
        QCOMPARE(cloud->loads.size(), round + 2);
        QCOMPARE(cloud->loads.last(), QStringLiteral("https://drive.zebdocs.com/doc/2"));
        QVERIFY(invoke(view, "receBeforeBrowse"));
        QVERIFY(!view->isErrorPageShown());
    }
}

void TstDkLumoWebview::openFileMakesADocumentTabOnce() {
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("Corvane文档"), TabHome);
    const QString url = QStringLiteral("https://drive.zebdocs.com/doc/7?icontype=word");
    QVERIFY(QMetaObject::invokeMethod(home->webview(), "receOpenFile", Q_ARG(QString, url),
                                      Q_ARG(QString, QStringLiteral("x.docx"))));
    QCOMPARE(m_window->tabs().size(), 2);
    auto* doc = dynamic_cast<DkWebviewTab*>(m_window->tabs().at(1));
    QVERIFY(doc);
    QCOMPARE(m_window->currentTab(), doc);
    QCOMPARE(doc->mode(), 2);
    QCOMPARE(doc->title(), QStringLiteral("x"));
    QCOMPARE(doc->kind(), TabWord);
    QCOMPARE(doc->iconPath(), tabIconPath(TabWord));
    QCOMPARE(doc->url(), url);
    QCOMPARE(cloudOf(doc->webview())->loads, QStringList{url});

    // Again: only activates.
    DkMultiWindowsManager::instance()->activateTab(home);
    QVERIFY(QMetaObject::invokeMethod(home->webview(), "receOpenFile", Q_ARG(QString, url),
                                      Q_ARG(QString, QStringLiteral("x.docx"))));
    QCOMPARE(m_window->tabs().size(), 2);
    QCOMPARE(m_window->currentTab(), doc);

    // A bad request from the page opens nothing.
    QVERIFY(QMetaObject::invokeMethod(home->webview(), "receOpenFile", Q_ARG(QString, QString()),
                                      Q_ARG(QString, QStringLiteral("x.docx"))));
    QCOMPARE(m_window->tabs().size(), 2);
}

void TstDkLumoWebview::openedUrlOnlyActivatesAndDropsThePopupBrowser() {
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    const QString url = QStringLiteral("https://drive.zebdocs.com/doc/8");
    DkWebviewTab* doc = addTab(url, 2, QStringLiteral("a"), TabPdf);
    DkMultiWindowsManager::instance()->activateTab(home);
    auto* popup = new FakeCloud;
    const int destroyed = FakeCloud::destroyed();
    QVERIFY(QMetaObject::invokeMethod(home->webview(), "receNotifyWindowCreated",
                                      Q_ARG(DkCef::ICefZEBCloud*, popup), Q_ARG(QString, url),
                                      Q_ARG(QString, QStringLiteral("a.pdf"))));
    QCOMPARE(FakeCloud::destroyed(), destroyed + 1);
    QCOMPARE(m_window->tabs().size(), 2);
    QCOMPARE(m_window->currentTab(), doc);
}

void TstDkLumoWebview::popupBrowserBecomesTheTabsBrowser() {
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    const QString url = QStringLiteral("https://drive.zebdocs.com/doc/9?icontype=pdf");
    auto* popup = new FakeCloud;
    QVERIFY(QMetaObject::invokeMethod(home->webview(), "receNotifyWindowCreated",
                                      Q_ARG(DkCef::ICefZEBCloud*, popup), Q_ARG(QString, url),
                                      Q_ARG(QString, QStringLiteral("产品手册.pdf"))));
    QCOMPARE(m_window->tabs().size(), 2);
    auto* doc = dynamic_cast<DkWebviewTab*>(m_window->tabs().at(1));
    QCOMPARE(cloudOf(doc->webview()), popup);
    QCOMPARE(popup->loads, QStringList{url});
    QCOMPARE(doc->title(), QStringLiteral("产品手册"));
    QCOMPARE(doc->kind(), TabPdf);
}

void TstDkLumoWebview::externalLinksGoToTheDesktop() {
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    QFile file(m_root.filePath(QStringLiteral("a.docx")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("apps")));
    QFile launcher(m_root.filePath(QStringLiteral("apps/run.desktop")));
    QVERIFY(launcher.open(QIODevice::WriteOnly));
    launcher.write("[Desktop Entry]\nType=Application\nExec=sh -c 'touch pwned'\n");
    launcher.close();
    const int opened = m_desktop.urls().size();
    for (const QString& url :
         {QStringLiteral("mailto:li@example.com"), QStringLiteral("File:") + file.fileName(),
          QStringLiteral("File://") + launcher.fileName(), QStringLiteral("File:") + m_root.filePath("apps"),
          QStringLiteral("Media:") + m_root.filePath(QStringLiteral("missing.mp4"))}) {
        QVERIFY(QMetaObject::invokeMethod(home->webview(), "receOpenFile", Q_ARG(QString, url),
                                          Q_ARG(QString, QString())));
    }
    QCOMPARE(m_window->tabs().size(), 1);
    // The mail link as a URL; a file is shown in its folder (no file manager on the bus here:
    // the folder opens), never handed to its own handler; a folder opens; a missing file not at all.
    QCOMPARE(m_desktop.urls().mid(opened),
             (QList<QUrl>{QUrl("mailto:li@example.com"), QUrl::fromLocalFile(m_root.path()),
                          QUrl::fromLocalFile(m_root.filePath("apps")),
                          QUrl::fromLocalFile(m_root.filePath("apps"))}));

    // Case matters: FILE: in capitals is no external link and opens a tab.
    QVERIFY(QMetaObject::invokeMethod(home->webview(), "receOpenFile",
                                      Q_ARG(QString, QStringLiteral("FILE:") + file.fileName()),
                                      Q_ARG(QString, QString())));
    QCOMPARE(m_window->tabs().size(), 2);
    QCOMPARE(m_window->tabs().at(1)->mode(), 1);
}

// A page opens two windows at once with one tab slot left: both pass the room check, the
// first becomes a tab, the second's browser is closed (given a window that goes), not left
// alive under the runtime's hidden pop-up parent.
void TstDkLumoWebview::refusedTabTakesItsPopupBrowserAlong() {
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    m_window->room = 2;
    const QStringList urls{QStringLiteral("https://drive.zebdocs.com/doc/3"),
                           QStringLiteral("https://drive.zebdocs.com/doc/4")};
    for (const QString& url : urls) {
        bool dealed = true;
        QVERIFY(QMetaObject::invokeMethod(home->webview(), "receBrowserPopup", Qt::DirectConnection,
                                          Q_ARG(QString, url), Q_ARG(bool&, dealed)));
        QVERIFY(!dealed); // the room check is made before either window exists
    }
    auto* first = new FakeCloud;
    auto* second = new FakeCloud;
    FakeCloud::parentsAtDestruction().clear();
    for (int i = 0; i < 2; ++i)
        QVERIFY(QMetaObject::invokeMethod(
            home->webview(), "receNotifyWindowCreated", Q_ARG(DkCef::ICefZEBCloud*, i ? second : first),
            Q_ARG(QString, urls.at(i)), Q_ARG(QString, QStringLiteral("b.xlsx"))));
    QCOMPARE(m_window->tooManyTips, 1);
    QCOMPARE(m_window->tabs().size(), 2);
    QVERIFY(FakeCloud::all().contains(first));
    QVERIFY(!FakeCloud::all().contains(second));
    QCOMPARE(FakeCloud::parentsAtDestruction().size(), 1);
    QVERIFY(FakeCloud::parentsAtDestruction().first() != 0);
}

void TstDkLumoWebview::popupDecision_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("room");
    QTest::addColumn<bool>("dealed");
    QTest::addColumn<bool>("activatesDoc");
    QTest::addColumn<int>("tips");
    QTest::newRow("already open: switch to it")
        << "https://drive.zebdocs.com/doc/4" << 10 << true << true << 0;
    QTest::newRow("room for a tab: let it open")
        << "https://drive.zebdocs.com/doc/5" << 10 << false << false << 0;
    QTest::newRow("no room: the tip, no pop-up")
        << "https://drive.zebdocs.com/doc/5" << 2 << true << false << 1;
}

void TstDkLumoWebview::popupDecision() {
    QFETCH(QString, target);
    QFETCH(int, room);
    QFETCH(bool, dealed);
    QFETCH(bool, activatesDoc);
    QFETCH(int, tips);
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    DkWebviewTab* doc =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/4"), 2, QStringLiteral("d"), TabWord);
    DkMultiWindowsManager::instance()->activateTab(home);
    m_window->room = room;
    bool answer = !dealed;
    QVERIFY(QMetaObject::invokeMethod(home->webview(), "receBrowserPopup", Qt::DirectConnection,
                                      Q_ARG(QString, target), Q_ARG(bool&, answer)));
    QCOMPARE(answer, dealed);
    // The switch and the tip come from the event loop, not from inside the browser's callback.
    QCOMPARE(m_window->currentTab(), home);
    QCOMPARE(m_window->tooManyTips, 0);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->currentTab() == doc, activatesDoc);
    QCOMPARE(m_window->tooManyTips, tips);
}

void TstDkLumoWebview::tabTitleAndUrl() {
    DkWebviewTab* page = addTab(QStringLiteral("https://account.zebdocs.com/usercenter/apps?hide=logout"), 1,
                                QString(), TabHome);
    QCOMPARE(page->title(), QStringLiteral("正在加载"));
    QVERIFY(page->isLoading());
    QVERIFY(QMetaObject::invokeMethod(page, "receBrowserTitleChange",
                                      Q_ARG(QString, QStringLiteral("账号中心"))));
    QCOMPARE(page->title(), QStringLiteral("账号中心"));
    QVERIFY(m_window->updated.contains(page));
    // A page tab is found by where it is now, a document tab by what it was opened with.
    cloudOf(page->webview())->currentUrl = QStringLiteral("https://account.zebdocs.com/other");
    QCOMPARE(page->url(), QStringLiteral("https://account.zebdocs.com/other"));

    DkWebviewTab* doc =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/7"), 2, QStringLiteral("周报"), TabWord);
    QVERIFY(QMetaObject::invokeMethod(doc, "receBrowserTitleChange",
                                      Q_ARG(QString, QStringLiteral("page says"))));
    QCOMPARE(doc->title(), QStringLiteral("周报"));
    cloudOf(doc->webview())->currentUrl = QStringLiteral("https://drive.zebdocs.com/doc/8");
    QCOMPARE(doc->url(), QStringLiteral("https://drive.zebdocs.com/doc/7"));
    QCOMPARE(
        DkMultiWindowsManager::instance()->findTabByUrl(QStringLiteral("https://drive.zebdocs.com/doc/7")),
        doc);

    QVERIFY(invoke(doc, "receBeforeBrowse"));
    QVERIFY(doc->isLoading());
    QVERIFY(invoke(doc, "receBrowserLoadEnd"));
    QVERIFY(!doc->isLoading());
}

void TstDkLumoWebview::linkInABackgroundTabSwitchesToIt() {
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    DkWebviewTab* doc =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/7"), 2, QStringLiteral("d"), TabWord);
    bool intercept = false;
    QVERIFY(QMetaObject::invokeMethod(doc, "receBeforeBrowseByClientRedirect", Qt::DirectConnection,
                                      Q_ARG(bool&, intercept)));
    QVERIFY(!intercept); // the current tab goes on
    DkMultiWindowsManager::instance()->activateTab(home);
    QVERIFY(QMetaObject::invokeMethod(doc, "receBeforeBrowseByClientRedirect", Qt::DirectConnection,
                                      Q_ARG(bool&, intercept)));
    QVERIFY(intercept);
    QCOMPARE(m_window->currentTab(), home);
    QTRY_COMPARE(m_window->currentTab(), doc);
}

void TstDkLumoWebview::keyShortcuts() {
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    auto key = [](DkWebviewTab* tab, int vkType) {
        QVERIFY(QMetaObject::invokeMethod(tab, "receVKClick", Q_ARG(int, vkType)));
        QCoreApplication::processEvents();
    };
    key(home, 4); // Ctrl+Tab with one tab
    key(home, 2); // Ctrl+W in the home tab
    QCOMPARE(m_window->tabs().size(), 1);
    QCOMPARE(m_window->currentTab(), home);

    DkWebviewTab* a =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/1"), 2, QStringLiteral("a"), TabWord);
    DkWebviewTab* b =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/2"), 2, QStringLiteral("b"), TabPdf);
    key(b, 4); // after the last comes the first
    QCOMPARE(m_window->currentTab(), home);
    key(home, 3); // before the first comes the last
    QCOMPARE(m_window->currentTab(), b);
    key(b, 3);
    QCOMPARE(m_window->currentTab(), a);
    FakeCloud* cloud = cloudOf(a->webview());
    cloud->currentUrl = QStringLiteral("https://drive.zebdocs.com/doc/1#p2");
    key(a, 1); // F5
    key(a, 5); // Ctrl+R
    QCOMPARE(cloud->loads.mid(1), (QStringList{cloud->currentUrl, cloud->currentUrl}));
    key(a, 2); // Ctrl+W
    QCOMPARE(m_window->tabs().size(), 2);
    QVERIFY(!m_window->tabs().contains(a));
    key(b, 9); // nothing
    QCOMPARE(m_window->tabs().size(), 2);
}

void TstDkLumoWebview::closeAndSignOut() {
    addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    DkWebviewTab* doc =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/1"), 2, QStringLiteral("a"), TabWord);
    QVERIFY(invoke(doc, "receLumoLogout"));
    QCOMPARE(m_window->expireTips, 1);
    QPointer<DkWebviewTab> guard(doc);
    QVERIFY(invoke(doc, "receCloseBrowser"));
    QVERIFY(guard); // not from inside the browser's own callback
    QTRY_VERIFY(!guard);
    QCOMPARE(m_window->tabs().size(), 1);
}

void TstDkLumoWebview::transferStatesReachTheirOwnPage() {
    // Covered through the router in tst_dktransferrouter; here the view's own part: the
    // page's listener gets the text unchanged, and nothing before it registered one.
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    DkLumoWebview* view = home->webview();
    FakeCloud* cloud = cloudOf(view);
    const QString state = QStringLiteral("{\"type\":\"download\",\"state\":\"progress\",\"fileId\":\"7\"}");
    QVERIFY(QMetaObject::invokeMethod(view, "recePushDownloadState", Q_ARG(QString, state)));
    QVERIFY(QMetaObject::invokeMethod(view, "recePushUploadState", Q_ARG(QString, state)));
    QVERIFY(cloud->callbacks.isEmpty());
    QVERIFY(QMetaObject::invokeMethod(view, "receRegistDownloadListener",
                                      Q_ARG(QString, QStringLiteral("onDown"))));
    QVERIFY(
        QMetaObject::invokeMethod(view, "receRegistUploadListener", Q_ARG(QString, QStringLiteral("onUp"))));
    QVERIFY(QMetaObject::invokeMethod(view, "recePushDownloadState", Q_ARG(QString, state)));
    QVERIFY(QMetaObject::invokeMethod(view, "recePushUploadState", Q_ARG(QString, state)));
    QCOMPARE(cloud->callbacks, (QStringList{"onDown(" + state + ")", "onUp(" + state + ")"}));
    // The page's cancel of an upload reaches the view by the name the browser connects.
    QVERIFY(QMetaObject::invokeMethod(view, "receCancelFileUpload", Q_ARG(QString, QStringLiteral("/x"))));
}

void TstDkLumoWebview::fullScreenInAndOut() {
    QWidget& mainWindow = m_window->window;
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    DkLumoWebview* view = home->webview();
    FakeCloud* cloud = cloudOf(view);
    QSignalSpy requests(view, &DkLumoWebview::sendSetWebviewFullScreen);
    bool value = true;
    QVERIFY(QMetaObject::invokeMethod(view, "receFullscreenModeChange", Qt::DirectConnection,
                                      Q_ARG(bool&, value)));
    QCOMPARE(requests.count(), 1);
    QVERIFY(view->isFullScreen());
    QVERIFY(!mainWindow.isVisible());
    QVERIFY(home->isWindow());
    QTRY_VERIFY(home->isFullScreen());
    QCOMPARE(cloud->focusCalls, 1);

    // The same value again changes nothing.
    QVERIFY(QMetaObject::invokeMethod(view, "receSetWebviewFullScreen", Q_ARG(bool, true)));
    QCoreApplication::processEvents();
    QCOMPARE(cloud->focusCalls, 1);
    QVERIFY(home->isWindow());

    value = false;
    QVERIFY(QMetaObject::invokeMethod(view, "receFullscreenModeChange", Qt::DirectConnection,
                                      Q_ARG(bool&, value)));
    QVERIFY(!view->isFullScreen());
    QVERIFY(mainWindow.isVisible());
    QVERIFY(!home->isWindow());
    QCOMPARE(home->parentWidget(), m_window->stack);
    QTRY_VERIFY(home->isVisible());
    QTRY_COMPARE(home->geometry(), m_window->stack->contentsRect());
    QVERIFY(QMetaObject::invokeMethod(view, "receSetWebviewFullScreen", Q_ARG(bool, false)));
    QVERIFY(!home->isWindow());
}

// However full screen ends, the main window comes back with exactly one page shown, unless
// the window itself is going.
void TstDkLumoWebview::leavingFullScreenForAnyReason_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("mainWindowBack");
    QTest::addColumn<int>("pageExits"); // asked of the page itself
    QTest::newRow("the page leaves") << "page" << true << 0;
    QTest::newRow("its tab closes (Ctrl+W)") << "close" << true << 0;
    QTest::newRow("the page closes itself") << "closeBrowser" << true << 0;
    QTest::newRow("another tab comes to the front (Ctrl+Tab)") << "switch" << true << 1;
    QTest::newRow("the window goes") << "windowGoes" << false << 0;
}

void TstDkLumoWebview::leavingFullScreenForAnyReason() {
    QFETCH(QString, how);
    QFETCH(bool, mainWindowBack);
    QFETCH(int, pageExits);
    // The tabs' stack is inside the main window, as in the product: hiding it hides the page too.
    QWidget& mainWindow = m_window->window;
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    DkWebviewTab* doc =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/1"), 2, QStringLiteral("a"), TabWord);
    QPointer<DkWebviewTab> guard(doc);
    FakeCloud* cloud = cloudOf(doc->webview());
    QVERIFY(cloud);
    QVERIFY(QMetaObject::invokeMethod(doc->webview(), "receSetWebviewFullScreen", Q_ARG(bool, true)));
    QTRY_VERIFY(doc->isFullScreen());
    QVERIFY(!mainWindow.isVisible());
    QCOMPARE(manager->fullScreenWindow(), doc);
    // Still its stack's current page: Ctrl+W and Ctrl+Tab act on it.
    QCOMPARE(m_window->stack->currentWidget(), doc);
    QCOMPARE(manager->currentTab(), doc);

    if (how == "page") {
        QVERIFY(QMetaObject::invokeMethod(doc->webview(), "receSetWebviewFullScreen", Q_ARG(bool, false)));
    } else if (how == "close") {
        manager->closeTab(doc);
    } else if (how == "closeBrowser") {
        QVERIFY(invoke(doc, "receCloseBrowser"));
        QTRY_VERIFY(!guard);
    } else if (how == "switch") {
        manager->activateTab(home);
    } else if (how == "windowGoes") {
        manager->setMultiWindows(nullptr);
        m_window->closeAllTabs();
    }
    QTRY_COMPARE(mainWindow.isVisible(), mainWindowBack);
    QTRY_VERIFY(!manager->fullScreenWindow());
    if (guard) {
        QVERIFY(!doc->webview()->isFullScreen());
        QVERIFY(!doc->isWindow());
        QCOMPARE(cloud->fullScreenExits, pageExits);
    }
    // Exactly one page of the stack is shown: the current one.
    QCoreApplication::processEvents();
    QList<QWidget*> shown;
    for (QWidget* page : m_window->stack->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (page->isVisibleTo(m_window->stack))
            shown << page;
    if (how == "windowGoes")
        QVERIFY(shown.isEmpty());
    else
        QCOMPARE(shown, QList<QWidget*>{m_window->stack->currentWidget()});
}

void TstDkLumoWebview::paymentDialogRequestAndClose() {
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    DkLumoWebview* view = home->webview();
    QSignalSpy vip(view, &DkLumoWebview::sendVipUpgrade);
    QPointer<DkPopupWebDialog> seen;
    QString loaded;
    QPoint where;
    // The dialog is modal: look at it and close it from inside its own event loop.
    QTimer::singleShot(0, this, [&] {
        seen = view->findChild<DkPopupWebDialog*>();
        QVERIFY(seen);
        for (FakeCloud* cloud : FakeCloud::all()) {
            if (cloud->receivers.contains(seen.data()))
                loaded = cloud->loads.value(0);
        }
        where = seen->pos();
        QVERIFY(QMetaObject::invokeMethod(seen, "receCloseWindow"));
    });
    QVERIFY(QMetaObject::invokeMethod(view, "receOpenPayment", Q_ARG(QString, QStringLiteral("home&x=1"))));
    QCOMPARE(vip.count(), 1);
    QVERIFY(loaded.endsWith(QStringLiteral("/vcl_svr/static/zebpay?csource=home%26x%3D1")));
    const QPoint expected =
        view->mapToGlobal(QPoint(0, 0)) + QPoint((view->width() - 780) / 2, (view->height() - 500) / 3);
    QCOMPARE(where, expected);
    // One dialog per request, gone once closed.
    QTRY_VERIFY(!seen);
}

void TstDkLumoWebview::paymentCloseButtonRules() {
    QWidget parent;
    DkPopupWebDialog dialog(&parent);
    QVERIFY(dialog.closeButtonShown()); // while the first page loads
    QVERIFY(invoke(&dialog, "receBrowserLoadEnd"));
    QVERIFY(!dialog.closeButtonShown());
    QVERIFY(invoke(&dialog, "receBrowserLoadEnd"));
    QVERIFY(!dialog.closeButtonShown());
    QVERIFY(
        QMetaObject::invokeMethod(&dialog, "receBrowserLoadError", Q_ARG(int, -105), Q_ARG(QString, "x")));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(invoke(&dialog, "receBrowserLoadEnd"));
        QVERIFY(dialog.closeButtonShown());
    }

    // The page, the close button and Escape.
    struct Row {
        const char* name;
        std::function<void()> close;
        int result;
    };
    QPushButton* button = dialog.findChild<QPushButton*>();
    QVERIFY(button);
    const QList<Row> rows{
        {"page", [&] { QMetaObject::invokeMethod(&dialog, "receCloseWindow"); }, 1},
        {"close button", [&] { button->click(); }, 1},
        {"Escape", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }, 0},
    };
    for (const Row& row : rows) {
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTimer::singleShot(0, &dialog, row.close);
        QCOMPARE(dialog.execUrl(QStringLiteral("https://pay.zebdocs.com/vcl_svr/static/zebpay?csource=t")),
                 row.result);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), row.result);
    }
}

void TstDkLumoWebview::webPaymentOnlyForWebUrls() {
    QWidget parent;
    DkPopupWebDialog dialog(&parent);
    const int before = m_desktop.urls().size();
    for (const QString& url :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
          QStringLiteral("zebdocs://x"), QStringLiteral("https://pay.zebdocs.com/p?x=1")})
        QVERIFY(QMetaObject::invokeMethod(&dialog, "receOpenWebPayment", Q_ARG(QString, url)));
    // Without a service to sign the URL, the page's own URL goes to the browser.
    QTRY_COMPARE(m_desktop.urls().size(), before + 1);
    QCOMPARE(m_desktop.urls().last(), QUrl("https://pay.zebdocs.com/p?x=1"));
}

void TstDkLumoWebview::backgroundDocumentTabFreezesAndWakes() {
    auto writeMeminfo = [this](const QByteArray& available) {
        QDir(m_root.path()).mkpath(QStringLiteral("proc"));
        QFile meminfo(m_root.filePath(QStringLiteral("proc/meminfo")));
        QVERIFY(meminfo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        meminfo.write("MemTotal:       16000000 kB\nMemFree:          100000 kB\nMemAvailable: " + available +
                      " kB\n");
    };
    writeMeminfo("8000000");
    DkWebviewTab::setSystemRoot(m_root.path());
    DkAllCommon::setPreference("tabFreezeSeconds", "1");
    DkWebviewTab* home =
        addTab(QStringLiteral("https://drive.zebdocs.com/"), 0, QStringLiteral("home"), TabHome);
    DkWebviewTab* doc =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/1"), 2, QStringLiteral("a"), TabWord);
    DkWebviewTab* other =
        addTab(QStringLiteral("https://drive.zebdocs.com/doc/2"), 2, QStringLiteral("b"), TabPdf);
    FakeCloud* docCloud = cloudOf(doc->webview());
    QVERIFY(docCloud->hidden);
    QTRY_COMPARE_WITH_TIMEOUT(doc->lifecycleState(), int(DkCef::ICefZEBCloud::LifecycleFrozen), 10000);
    // The home tab (in the background as well) and the current tab stay active.
    QCOMPARE(home->lifecycleState(), int(DkCef::ICefZEBCloud::LifecycleActive));
    QCOMPARE(other->lifecycleState(), int(DkCef::ICefZEBCloud::LifecycleActive));

    // Memory runs short, but the page holds form input: the engine advises frozen at most.
    writeMeminfo("900000");
    docCloud->recommended = DkCef::ICefZEBCloud::LifecycleFrozen;
    QCOMPARE(doc->saveMemory(), int(DkCef::ICefZEBCloud::LifecycleFrozen));
    // Once it may go, the frozen tab is dropped.
    docCloud->recommended = DkCef::ICefZEBCloud::LifecycleDiscarded;
    QCOMPARE(doc->saveMemory(), int(DkCef::ICefZEBCloud::LifecycleDiscarded));

    // Coming to the front brings it back.
    DkMultiWindowsManager::instance()->activateTab(doc);
    QVERIFY(!docCloud->hidden);
    QCOMPARE(doc->lifecycleState(), int(DkCef::ICefZEBCloud::LifecycleActive));
    QCOMPARE(doc->saveMemory(), int(DkCef::ICefZEBCloud::LifecycleActive)); // the current tab
    DkAllCommon::setPreference("tabFreezeSeconds", "300");
}

QTEST_MAIN(TstDkLumoWebview)
#include "tst_dklumowebview.moc"
