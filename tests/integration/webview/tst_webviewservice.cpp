// The tab web view, the document tab and the payment dialog in the real engine, in the real
// main window, against a seeded zebdocs-service on a free loopback port. Pages are driven
// from outside: script runs in the engine's pages and file dialogs are answered as a user
// would. The drive origin is a relay in front of the service, so that a download can be
// held in the middle.
#include "dkcefloader.h"
#include "dkclientidentity.h"
#include "dkcoreloader.h"
#include "dkerrorpage.h"
#include "dkfolders.h"
#include "dkheadtip.h"
#include "dklumowebview.h"
#include "dkmainbrowser.h"
#include "dkmultiwindowsmanager.h"
#include "dkpopupwebdialog.h"
#include "dktabkind.h"
#include "dktestlisteners.h"
#include "dktestservice.h"
#include "dkwebviewtab.h"
#include "icef.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"
#include "webviewpages.h"
#include "webviewsignin.h"
#include "zebtestfiles.h"
#include "zebtestrelay.h"
#include "zebtesturlrecorder.h"
#include "zebtestwebengine.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QJsonArray>
#include <QMimeData>
#include <QMutex>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace WebviewPages;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TstWebviewService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void openDocumentFromHome();
    void openDocumentByPopupWithName();
    void twoPopupsForTheLastSlot();
    void mailtoGoesToTheDesktop();
    void downloadTwoFiles();
    void cancelDownload();
    void uploadFileFolderAndDrop();
    void paymentCompletesAndThePageHears();
    void fullScreenAndBack();
    void loadErrorAndRetry();
    void serviceBackBringsTheTabBack();
    void expiredSessionShowsTheTip();

private:
    DkWebviewTab* homeTab() const {
        return dynamic_cast<DkWebviewTab*>(DkMultiWindowsManager::instance()->findHomeTab());
    }
    DkWebviewTab* currentTab() const {
        return dynamic_cast<DkWebviewTab*>(DkMultiWindowsManager::instance()->currentTab());
    }
    QWebEngineView* homePage() const { return browserIn(homeTab()); }
    QJsonObject item(const QString& name, const QString& parentId = QStringLiteral("0")) const;
    /** Opens fname from the home page with one of its row actions and returns the new current tab. */
    DkWebviewTab* openFromHome(const QString& fname, const QString& action);

    DkTestService m_service;
    std::unique_ptr<ZebTestRelay> m_relay;
    QTemporaryDir m_config;
    QTemporaryDir m_files;
    ZebTestUrlRecorder m_desktop;
    DkListenerProbe m_probe;
    QString m_sessionId;
    std::unique_ptr<DkMainBrowser> m_window;
    QPointer<DkWebviewTab> m_document;
};

void TstWebviewService::initTestCase() {
    // No keyring in tests: DkCore keeps the session in memory.
    // The outer image collection, as the application's start-up registers it.
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/webview-test-bus");
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    m_relay = std::make_unique<ZebTestRelay>(m_service.port());
    QVERIFY(m_relay->listen());
    const QString ini = m_config.filePath(QStringLiteral("zebdocs.ini"));
    QVERIFY(m_service.useAsClientSettings(ini, m_relay->origin()));
    QSettings(ini, QSettings::IniFormat)
        .setValue(QStringLiteral("service/probeUrl"), m_relay->origin() + QStringLiteral("/robots.txt"));
    for (const char* scheme : {"mailto", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_desktop, "open");

    signInForPages(m_service, m_probe, m_sessionId);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_sessionId.isEmpty());

    DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer();
    m_window = std::make_unique<DkMainBrowser>(nullptr, &core->account());
    DkMultiWindowsManager::instance()->setMultiWindows(m_window.get());
    m_window->showMainWindow(QRect(0, 0, 1600, 1000));
    DkMultiWindowsManager::instance()->openHomeTab();
    QVERIFY(homeTab());
    QTRY_VERIFY_WITH_TIMEOUT(homePage(), EngineTimeout);
    // The signed-in user's documents are listed.
    QVERIFY(waitFor(homePage(), QStringLiteral("document.querySelectorAll('#rows tr').length >= 10")));
    QVERIFY(!homeTab()->webview()->isWaitShown());
    QCOMPARE(homeTab()->title(), QStringLiteral("Corvane文档"));
}

void TstWebviewService::cleanupTestCase() {
    for (const char* scheme : {"mailto", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
    m_window.reset();
    if (DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer())
        core->account().removeLoginStateListener(&m_probe);
    DkCefLoader::instance().uninit();
    DkCore::DkCoreLoader::instance().uninit();
}

QJsonObject TstWebviewService::item(const QString& name, const QString& parentId) const {
    const DkTestReply files = m_service.call(
        "GET", QStringLiteral("/api/v1/files?groupid=1&parentid=") + parentId, {}, m_sessionId);
    for (const QJsonValue& value : files.data.value(QLatin1String("items")).toArray()) {
        if (value.toObject().value(QLatin1String("fname")).toString() == name)
            return value.toObject();
    }
    return {};
}

DkWebviewTab* TstWebviewService::openFromHome(const QString& fname, const QString& action) {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    manager->activateTab(homeTab());
    const int before = int(manager->tabs().size());
    if (!run(homePage(), clickInRow(fname, action)).toBool())
        return nullptr;
    if (!QTest::qWaitFor([&] { return manager->tabs().size() > before; }, EngineTimeout))
        return nullptr;
    return dynamic_cast<DkWebviewTab*>(manager->tabs().last());
}

void TstWebviewService::openDocumentFromHome() {
    DkWebviewTab* doc = openFromHome(QStringLiteral("项目计划.docx"), QStringLiteral("name"));
    QVERIFY(doc);
    QCOMPARE(currentTab(), doc);
    QCOMPARE(doc->mode(), 2);
    QCOMPARE(doc->title(), QStringLiteral("项目计划"));
    QCOMPARE(doc->kind(), TabWord);
    QCOMPARE(doc->iconPath(), tabIconPath(TabWord));
    QVERIFY(doc->url().contains(QStringLiteral("/doc/")));
    QTRY_VERIFY_WITH_TIMEOUT(browserIn(doc), EngineTimeout);
    QVERIFY(waitFor(browserIn(doc), QStringLiteral("document.title === '项目计划.docx'")));
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isLoading(), EngineTimeout);
    QCOMPARE(doc->title(), QStringLiteral("项目计划")); // the page's title does not replace it
    m_document = doc;

    // Again: only activates.
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    manager->activateTab(homeTab());
    const int tabs = int(manager->tabs().size());
    QVERIFY(run(homePage(), clickInRow(QStringLiteral("项目计划.docx"), QStringLiteral("name"))).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(currentTab(), doc, EngineTimeout);
    QCOMPARE(int(manager->tabs().size()), tabs);
}

void TstWebviewService::openDocumentByPopupWithName() {
    const QJsonObject sheet = item(QStringLiteral("预算表.xlsx"));
    DkWebviewTab* tab = openFromHome(QStringLiteral("预算表.xlsx"), QStringLiteral("弹窗打开"));
    QVERIFY(tab);
    QCOMPARE(tab->mode(), 2);
    QCOMPARE(tab->title(), QStringLiteral("预算表"));
    QCOMPARE(tab->kind(), TabExcel);
    // The pop-up's browser became the tab's: it sits in the tab and shows the document.
    QTRY_VERIFY_WITH_TIMEOUT(browserIn(tab), EngineTimeout);
    QVERIFY(waitFor(browserIn(tab), QStringLiteral("document.title === '预算表.xlsx'")));
    QVERIFY(
        browserIn(tab)->url().toString().contains(QStringLiteral("/doc/") + sheet.value("id").toString()));
    QTRY_COMPARE_WITH_TIMEOUT(tab->webview()->currentUrl(), browserIn(tab)->url().toString(), EngineTimeout);
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<QWebEngineView*>(window) && window->isVisible()));
    DkMultiWindowsManager::instance()->closeTab(tab);
}

// A page opens two windows at once while the strip has room for one more tab: the first
// becomes a tab with its pop-up's browser, the second is refused with the tip (that its
// browser is closed is checked in the unit test, where the browser can be watched).
void TstWebviewService::twoPopupsForTheLastSlot() {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    QList<IDkTabWindow*> fillers; // tabs without a page: they take room, no browser
    while (manager->canAddTab()) {
        fillers << new DkWebviewTab(nullptr,
                                    QStringLiteral("https://drive.example/doc/f%1").arg(fillers.size()), 2,
                                    QStringLiteral("f"), TabWord, nullptr);
        QVERIFY(manager->addTab(fillers.last()));
    }
    manager->closeTab(fillers.takeLast());
    QVERIFY(manager->canAddTab());
    const int tabs = int(manager->tabs().size());
    manager->activateTab(homeTab());
    const QString origin = homePage()->url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
    const QString first =
        origin + QStringLiteral("/doc/") + item(QStringLiteral("预算表.xlsx")).value("id").toString();
    const QString second =
        origin + QStringLiteral("/doc/") + item(QStringLiteral("说明.txt")).value("id").toString();
    QVERIFY(run(homePage(), QStringLiteral("window.open('%1', JSON.stringify({fname: '预算表.xlsx'}));"
                                           "window.open('%2', JSON.stringify({fname: '说明.txt'})); true")
                                .arg(first, second))
                .toBool());
    QTRY_COMPARE_WITH_TIMEOUT(int(manager->tabs().size()), tabs + 1, EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<DkHeadTip*>()->isVisible(), EngineTimeout);
    auto* opened = dynamic_cast<DkWebviewTab*>(manager->tabs().last());
    QCOMPARE(opened->url(), first);
    QTRY_VERIFY_WITH_TIMEOUT(browserIn(opened), EngineTimeout);
    QVERIFY(waitFor(browserIn(opened), QStringLiteral("document.title === '预算表.xlsx'")));
    QVERIFY(!manager->findTabByUrl(second));
    manager->closeTab(opened);
    for (IDkTabWindow* filler : fillers)
        manager->closeTab(filler);
}

void TstWebviewService::mailtoGoesToTheDesktop() {
    const int tabs = int(DkMultiWindowsManager::instance()->tabs().size());
    DkMultiWindowsManager::instance()->activateTab(homeTab());
    QVERIFY(
        run(homePage(),
            QStringLiteral("Zeb.call('openFile', {url: 'mailto:li@example.com?subject=hi', fileName: ''})"))
            .toBool());
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop.urls().contains(QUrl("mailto:li@example.com?subject=hi")),
                             EngineTimeout);
    QCOMPARE(int(DkMultiWindowsManager::instance()->tabs().size()), tabs);
}

void TstWebviewService::downloadTwoFiles() {
    QTemporaryDir target;
    const QJsonObject text = item(QStringLiteral("说明.txt"));
    const QJsonObject picture = item(QStringLiteral("团队合影.png"));
    DkMultiWindowsManager::instance()->activateTab(homeTab());
    QVERIFY(run(homePage(), clickInRow(QStringLiteral("说明.txt"), QStringLiteral("check"))).toBool());
    QVERIFY(run(homePage(), clickInRow(QStringLiteral("团队合影.png"), QStringLiteral("check"))).toBool());
    answerFileDialog(target.path());
    QVERIFY(run(homePage(), QStringLiteral("document.getElementById('download-selected').click(); true"))
                .toBool());
    // Progress reaches the page that asked: both rows end as done.
    QVERIFY(waitFor(homePage(), QStringLiteral("Array.from(document.querySelectorAll('.transfer.done'))"
                                               ".filter(r => r.textContent.includes('说明.txt') ||"
                                               " r.textContent.includes('团队合影.png')).length === 2")));
    const QString a = target.filePath(QStringLiteral("说明.txt"));
    const QString b = target.filePath(QStringLiteral("团队合影.png"));
    QTRY_VERIFY(QFileInfo::exists(a) && QFileInfo::exists(b));
    QCOMPARE(sha256Of(a), text.value("sha256").toString().toLatin1());
    QCOMPARE(sha256Of(b), picture.value("sha256").toString().toLatin1());
}

void TstWebviewService::cancelDownload() {
    QTemporaryDir target;
    DkMultiWindowsManager::instance()->activateTab(homeTab());
    m_relay->setBudget(2 * 1024 * 1024);
    answerFileDialog(target.path());
    QVERIFY(run(homePage(), clickInRow(QStringLiteral("安装镜像.iso"), QStringLiteral("下载"))).toBool());
    const QString row = QStringLiteral("Array.from(document.querySelectorAll('.transfer'))"
                                       ".find(r => r.textContent.includes('安装镜像.iso'))");
    QVERIFY(waitFor(homePage(), row + QStringLiteral(".querySelector('button') !== null")));
    QVERIFY(run(homePage(), row + QStringLiteral(".querySelector('button').click(), true")).toBool());
    QVERIFY(waitFor(homePage(), row + QStringLiteral(".classList.contains('canceled')")));
    m_relay->setBudget(-1);
    QVERIFY(!QFileInfo::exists(target.filePath(QStringLiteral("安装镜像.iso"))));
}

void TstWebviewService::uploadFileFolderAndDrop() {
    const QString file = m_files.filePath(QStringLiteral("上传测试.txt"));
    const QString folder = m_files.filePath(QStringLiteral("上传文件夹"));
    const QString dropped = m_files.filePath(QStringLiteral("拖入.txt"));
    QVERIFY(writeFile(file, "uploaded by a dialog\n"));
    QVERIFY(writeFile(folder + QStringLiteral("/a.txt"), "a\n"));
    QVERIFY(writeFile(folder + QStringLiteral("/sub/b.txt"), "b\n"));
    QVERIFY(writeFile(dropped, "dropped on the page\n"));
    DkMultiWindowsManager::instance()->activateTab(homeTab());

    answerFileDialog(file);
    QVERIFY(run(homePage(), QStringLiteral("document.getElementById('upload-file').click(); true")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("上传测试.txt")).isEmpty(), EngineTimeout);

    answerFileDialog(folder);
    QVERIFY(
        run(homePage(), QStringLiteral("document.getElementById('upload-folder').click(); true")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("上传文件夹")).isEmpty(), EngineTimeout);
    const QString folderId = item(QStringLiteral("上传文件夹")).value("id").toString();
    QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("a.txt"), folderId).isEmpty(), EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("sub"), folderId).isEmpty(), EngineTimeout);

    // A file dragged onto the page, then dropped.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(homePage(), &enter);
    QVERIFY(QTest::qWaitFor(
        [&] {
            run(homePage(), QStringLiteral("document.dispatchEvent(new Event('drop')); true"), 5000);
            return QTest::qWaitFor([&] { return !item(QStringLiteral("拖入.txt")).isEmpty(); }, 1000);
        },
        EngineTimeout));
    // The page heard of all three through its upload listener.
    QVERIFY(waitFor(homePage(), QStringLiteral("['上传测试.txt', '上传文件夹', '拖入.txt'].every(n =>"
                                               " Array.from(document.querySelectorAll('.transfer.done'))"
                                               ".some(r => r.textContent.includes('上传 ' + n)))")));
}

void TstWebviewService::paymentCompletesAndThePageHears() {
    DkMultiWindowsManager::instance()->activateTab(homeTab());
    QVERIFY(waitFor(homePage(), QStringLiteral("document.getElementById('vip').textContent === '普通用户'")));
    bool paid = false;
    QPointer<DkPopupWebDialog> dialog;
    answerModal([&](QWidget* modal) {
        dialog = qobject_cast<DkPopupWebDialog*>(modal);
        if (!dialog)
            return false;
        QWebEngineView* page = nullptr;
        paid =
            QTest::qWaitFor([&] { return (page = browserIn(dialog)) != nullptr; }, EngineTimeout) &&
            waitFor(page, QStringLiteral("!document.getElementById('pay').disabled")) &&
            run(page, QStringLiteral("document.getElementById('pay').click(); true")).toBool() &&
            waitFor(page, QStringLiteral("!document.getElementById('done').classList.contains('hidden')")) &&
            !dialog->closeButtonShown() &&
            run(page, QStringLiteral("document.getElementById('finish').click(); true")).toBool();
        if (!paid)
            dialog->reject();
        return true;
    });
    QVERIFY(run(homePage(), QStringLiteral("document.getElementById('vip-button').click(); true")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(paid, EngineTimeout);
    // The page heard "vipUpgradeListener" and read the membership again.
    QVERIFY(waitFor(homePage(),
                    QStringLiteral("document.getElementById('vip').textContent.indexOf('会员') === 0")));
    QTRY_VERIFY(!dialog); // deleted once closed
}

void TstWebviewService::fullScreenAndBack() {
    QVERIFY(m_document);
    DkMultiWindowsManager::instance()->activateTab(m_document);
    QWebEngineView* page = browserIn(m_document);
    QVERIFY(page);
    QVERIFY(run(page,
                QStringLiteral("var d = document.createElement('div');"
                               "d.style = 'position:fixed;left:0;top:0;width:400px;height:400px;z-index:99';"
                               "d.onclick = function() { document.documentElement.requestFullscreen(); };"
                               "document.body.appendChild(d); true"))
                .toBool());
    DkLumoWebview* view = m_document->webview();
    // Full screen needs a user gesture: a real click on the page.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QTest::mouseClick(page->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
            return view->isFullScreen();
        }(),
        EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_document->isFullScreen(), EngineTimeout);
    QVERIFY(!m_window->isVisible());

    QVERIFY(run(page, QStringLiteral("document.exitFullscreen(); true")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isFullScreen(), EngineTimeout);
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(!m_document->isWindow());
    QTRY_VERIFY(m_document->isVisible());
    QCOMPARE(m_document->size(), m_document->parentWidget()->contentsRect().size());
}

void TstWebviewService::loadErrorAndRetry() {
    // A port where nothing listens yet.
    QTcpServer later;
    QVERIFY(later.listen(QHostAddress::LocalHost));
    const quint16 port = later.serverPort();
    later.close();
    const QString url = QStringLiteral("http://127.0.0.1:%1/later").arg(port);
    auto* tab = new DkWebviewTab(nullptr, url, 1, QString(), TabHome, nullptr);
    QVERIFY(DkMultiWindowsManager::instance()->addTab(tab));
    tab->loadPage();
    DkMultiWindowsManager::instance()->activateTab(tab);
    QTRY_VERIFY_WITH_TIMEOUT(tab->webview()->isErrorPageShown(), EngineTimeout);
    QVERIFY(!tab->isLoading());

    // Now it answers: the retry button brings the page.
    QVERIFY(later.listen(QHostAddress::LocalHost, port));
    connect(&later, &QTcpServer::newConnection, &later, [&later] {
        while (QTcpSocket* socket = later.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                              "<html><head><title>back again</title></head><body>back</body></html>");
                socket->disconnectFromHost();
            });
        }
    });
    auto* errorPage = tab->findChild<DkErrorPage*>();
    QVERIFY(errorPage);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (errorPage->isVisible())
                errorPage->retryButton()->click();
            return browserIn(tab) &&
                   run(browserIn(tab), QStringLiteral("document.title"), 5000) == "back again";
        }(),
        EngineTimeout);
    QTRY_VERIFY(!tab->webview()->isErrorPageShown());
    DkMultiWindowsManager::instance()->closeTab(tab);
}

void TstWebviewService::serviceBackBringsTheTabBack() {
    QVERIFY(m_document);
    DkMultiWindowsManager::instance()->activateTab(m_document);
    const int port = m_service.port();
    m_service.kill();
    m_document->reload();
    QTRY_VERIFY_WITH_TIMEOUT(m_document->webview()->isErrorPageShown(), EngineTimeout);
    QString why;
    QVERIFY2(m_service.start(why, port), qPrintable(why));
    // Nobody clicks: the tab reloads once the probe answers.
    QTRY_VERIFY_WITH_TIMEOUT(!m_document->webview()->isErrorPageShown(), 60000);
    QVERIFY(waitFor(browserIn(m_document), QStringLiteral("document.title === '项目计划.docx'")));
}

void TstWebviewService::expiredSessionShowsTheTip() {
    const DkTestReply expired = m_service.call("POST", QStringLiteral("/api/v1/test/expire-sessions"),
                                               QJsonObject{{QStringLiteral("userid"), QStringLiteral("1")}});
    QCOMPARE(expired.errCode, QString());
    bool shown = false;
    answerModal([&](QWidget* modal) {
        if (!modal->inherits("DkExpireTipDialog"))
            return false;
        shown = true;
        qobject_cast<QDialog*>(modal)->done(QDialog::Accepted);
        return true;
    });
    DkMultiWindowsManager::instance()->activateTab(homeTab());
    homeTab()->reload();
    QTRY_VERIFY_WITH_TIMEOUT(shown, EngineTimeout);
}

ZEB_WEBENGINE_TEST_MAIN(TstWebviewService)
#include "tst_webviewservice.moc"
