// How the tabs look on a real X server: a document tab of each kind, the spinner, the error
// page and the payment dialog, each grabbed from the screen (saved under
// <build>/screenshots/webview/). The spinner and the error page are checked to lie above
// the browser, which is a native window of its own.
#include "dkcefloader.h"
#include "dkclientidentity.h"
#include "dkcoreloader.h"
#include "dkerrorpage.h"
#include "dkfolders.h"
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
#include "zebtestrelay.h"
#include "zebtestwebengine.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QtTest>

using namespace WebviewPages;

class TstWebviewLooks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void documentTabOfEachKind();
    void aTabShownAgainDrawsItsPage();
    void spinnerCoversTheLoadingPage();
    void errorPageCoversTheFailedPage();
    void paymentDialog();

private:
    /** The screen as it is now, also saved as name.png. */
    QImage grab(const QString& name) const;
    /** The part of image under widget. */
    static QImage under(const QImage& image, QWidget* widget);
    static bool hasColour(const QImage& image, QRgb colour, int tolerance);
    /** The share of pixels that are the same in both (0 when the sizes differ). */
    static double sameShare(const QImage& a, const QImage& b);
    /** A document tab of the file with that kind, loaded, current and drawn. */
    DkWebviewTab* openDocument(const QJsonObject& item);

    DkTestService m_service;
    std::unique_ptr<ZebTestRelay> m_relay;
    QTemporaryDir m_config;
    DkListenerProbe m_probe;
    QString m_sessionId;
    std::unique_ptr<DkMainBrowser> m_window;
    QString m_shots;
};

void TstWebviewLooks::initTestCase() {
    // The outer image collection, as the application's start-up registers it.
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/webview-looks-bus");
    m_shots =
        qEnvironmentVariable("ZEB_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/screenshots/webview");
    QVERIFY(QDir().mkpath(m_shots));
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    m_relay = std::make_unique<ZebTestRelay>(m_service.port());
    QVERIFY(m_relay->listen());
    const QString ini = m_config.filePath(QStringLiteral("zebdocs.ini"));
    QVERIFY(m_service.useAsClientSettings(ini, m_relay->origin()));
    signInForPages(m_service, m_probe, m_sessionId);
    if (QTest::currentTestFailed())
        return;

    DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer();
    m_window = std::make_unique<DkMainBrowser>(nullptr, &core->account());
    DkMultiWindowsManager::instance()->setMultiWindows(m_window.get());
    m_window->showMainWindow(QGuiApplication::primaryScreen()->geometry());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    DkMultiWindowsManager::instance()->openHomeTab();
    auto* home = dynamic_cast<DkWebviewTab*>(DkMultiWindowsManager::instance()->findHomeTab());
    QVERIFY(home);
    QTRY_VERIFY_WITH_TIMEOUT(browserIn(home), EngineTimeout);
    QVERIFY(waitFor(browserIn(home), QStringLiteral("document.querySelectorAll('#rows tr').length >= 10")));
    QTest::qWait(500); // painted
    grab(QStringLiteral("home"));
}

void TstWebviewLooks::cleanupTestCase() {
    DkMultiWindowsManager::instance()->setMultiWindows(nullptr);
    m_window.reset();
    if (DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer())
        core->account().removeLoginStateListener(&m_probe);
    DkCefLoader::instance().uninit();
    DkCore::DkCoreLoader::instance().uninit();
}

QImage TstWebviewLooks::grab(const QString& name) const {
    QCoreApplication::processEvents();
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    image.save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

QImage TstWebviewLooks::under(const QImage& image, QWidget* widget) {
    return image.copy(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

bool TstWebviewLooks::hasColour(const QImage& image, QRgb colour, int tolerance) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(colour)) <= tolerance && qAbs(qGreen(p) - qGreen(colour)) <= tolerance &&
                qAbs(qBlue(p) - qBlue(colour)) <= tolerance)
                return true;
        }
    }
    return false;
}

double TstWebviewLooks::sameShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            same += p[col] == q[col] ? 1 : 0;
    }
    return double(same) / (qint64(x.width()) * x.height());
}

DkWebviewTab* TstWebviewLooks::openDocument(const QJsonObject& item) {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    const QString name = item.value("fname").toString();
    auto* tab = new DkWebviewTab(nullptr, item.value("url").toString(), 2, QFileInfo(name).completeBaseName(),
                                 tabKindOf(name, item.value("url").toString()), nullptr);
    if (!manager->addTab(tab))
        return nullptr;
    tab->loadPage();
    manager->activateTab(tab);
    if (!QTest::qWaitFor([&] { return browserIn(tab) != nullptr; }, EngineTimeout) ||
        !waitFor(browserIn(tab), QStringLiteral("document.title === '%1'").arg(name))) {
        manager->closeTab(tab);
        return nullptr;
    }
    QTest::qWait(300); // painted
    return tab;
}

void TstWebviewLooks::documentTabOfEachKind() {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    const DkTestReply files =
        m_service.call("GET", QStringLiteral("/api/v1/files?groupid=1&parentid=0"), {}, m_sessionId);
    QStringList names;
    for (const QJsonValue& value : files.data.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        if (item.value("ftype").toString() != QLatin1String("file"))
            continue;
        const QString name = item.value("fname").toString();
        auto* tab =
            new DkWebviewTab(nullptr, item.value("url").toString(), 2, QFileInfo(name).completeBaseName(),
                             tabKindOf(name, item.value("url").toString()), nullptr);
        QVERIFY(manager->addTab(tab));
        tab->loadPage();
        manager->activateTab(tab);
        QTRY_VERIFY_WITH_TIMEOUT(browserIn(tab), EngineTimeout);
        QVERIFY(waitFor(browserIn(tab), QStringLiteral("document.title === '%1'").arg(name)));
        QTest::qWait(300);
        const QImage shot = grab(QStringLiteral("tab-") + item.value("kind").toString());
        // The page shows through: the document page's white card, not a blank native window.
        QVERIFY(hasColour(under(shot, tab), qRgb(0xff, 0xff, 0xff), 0));
        names << name;
        manager->closeTab(tab);
    }
    QVERIFY(names.size() >= 10);
}

void TstWebviewLooks::aTabShownAgainDrawsItsPage() {
    // A browser behind another tab lets its drawn frame go; shown again it draws its page anew.
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    const DkTestReply files =
        m_service.call("GET", QStringLiteral("/api/v1/files?groupid=1&parentid=0"), {}, m_sessionId);
    QList<QJsonObject> documents;
    for (const QJsonValue& value : files.data.value(QLatin1String("items")).toArray()) {
        if (value.toObject().value("ftype").toString() == QLatin1String("file"))
            documents << value.toObject();
    }
    QVERIFY(documents.size() >= 2);
    DkWebviewTab* first = openDocument(documents.at(0));
    QVERIFY(first);
    const QImage firstLook = under(grab(QStringLiteral("shown-first")), first);
    DkWebviewTab* second = openDocument(documents.at(1));
    QVERIFY(second);
    QVERIFY(first->isHidden());
    const QImage secondLook = under(grab(QStringLiteral("shown-second")), second);
    QVERIFY2(sameShare(firstLook, secondLook) < 0.99, "the two documents should not look alike");

    manager->activateTab(first);
    QTRY_VERIFY_WITH_TIMEOUT(sameShare(under(grab(QStringLiteral("shown-again")), first), firstLook) > 0.99,
                             EngineTimeout);
    manager->activateTab(second);
    QTRY_VERIFY_WITH_TIMEOUT(sameShare(under(grab(QStringLiteral("shown-again")), second), secondLook) > 0.99,
                             EngineTimeout);
    manager->closeTab(second);
    manager->closeTab(first);
}

void TstWebviewLooks::spinnerCoversTheLoadingPage() {
    // A home-mode tab whose page is held back by the relay: the spinner stays.
    m_relay->setBudget(0);
    auto* tab =
        new DkWebviewTab(nullptr, QStringLiteral("http://127.0.0.1:%1/?from=loft").arg(m_relay->port()), 0,
                         QStringLiteral("Corvane文档"), TabHome, nullptr);
    DkMultiWindowsManager::instance()->addHomeTab(tab);
    tab->loadPage();
    DkMultiWindowsManager::instance()->activateTab(tab);
    QTRY_VERIFY_WITH_TIMEOUT(tab->webview()->isWaitShown(), EngineTimeout);
    QTest::qWait(500);
    QLabel* circle = nullptr;
    for (QLabel* label : tab->findChildren<QLabel*>()) {
        if (label->movie())
            circle = label;
    }
    QVERIFY(circle);
    const QImage shot = grab(QStringLiteral("spinner"));
    const QImage cover = under(shot, tab);
    // White all round, the turning circle (not white) in the middle.
    QCOMPARE(QColor(cover.pixel(10, 10)), QColor(Qt::white));
    QCOMPARE(QColor(cover.pixel(cover.width() - 10, cover.height() - 10)), QColor(Qt::white));
    const QImage ring = under(shot, circle);
    bool drawn = false;
    for (int y = 0; y < ring.height() && !drawn; ++y) {
        for (int x = 0; x < ring.width() && !drawn; ++x)
            drawn = QColor(ring.pixel(x, y)).lightness() < 230;
    }
    QVERIFY(drawn);
    m_relay->setBudget(-1);
    DkMultiWindowsManager::instance()->closeTab(tab);
}

void TstWebviewLooks::errorPageCoversTheFailedPage() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/gone").arg(closed.serverPort());
    closed.close();
    auto* tab = new DkWebviewTab(nullptr, url, 1, QString(), TabHome, nullptr);
    QVERIFY(DkMultiWindowsManager::instance()->addTab(tab));
    tab->loadPage();
    DkMultiWindowsManager::instance()->activateTab(tab);
    QTRY_VERIFY_WITH_TIMEOUT(tab->webview()->isErrorPageShown(), EngineTimeout);
    QTest::qWait(500);
    auto* page = tab->findChild<DkErrorPage*>();
    QVERIFY(page);
    const QImage shot = grab(QStringLiteral("error-page"));
    // The retry button's grey border is on the screen, so the page lies above the browser's own error text.
    QVERIFY(hasColour(under(shot, page->retryButton()), qRgb(0xe7, 0xe9, 0xeb), 6));
    DkMultiWindowsManager::instance()->closeTab(tab);
}

void TstWebviewLooks::paymentDialog() {
    auto* home = dynamic_cast<DkWebviewTab*>(DkMultiWindowsManager::instance()->findHomeTab());
    DkMultiWindowsManager::instance()->activateTab(home);
    bool seen = false;
    answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<DkPopupWebDialog*>(modal);
        if (!dialog)
            return false;
        QWebEngineView* page = nullptr;
        seen = QTest::qWaitFor([&] { return (page = browserIn(dialog)) != nullptr; }, EngineTimeout) &&
               waitFor(page, QStringLiteral("!document.getElementById('pay').disabled"));
        QTest::qWait(500);
        const QImage shot = grab(QStringLiteral("payment"));
        // The page is drawn in the dialog: its blue buttons.
        seen = seen && hasColour(under(shot, dialog), qRgb(0x2b, 0x6f, 0xd6), 12);
        dialog->reject();
        return true;
    });
    QVERIFY(
        run(browserIn(home), QStringLiteral("document.getElementById('vip-button').click(); true")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(seen, EngineTimeout);
}

ZEB_WEBENGINE_TEST_MAIN(TstWebviewLooks)
#include "tst_webviewlooks_x11.moc"
