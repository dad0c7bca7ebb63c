// The login window on a real X server (Xvfb with openbox), painted through the GPU path as
// the browser runtime has it: what the screen shows where a page's browser lies, a native
// child window of the page's host, while the spinner or the error panel covers it.
#include "dkcirclewait.h"
#include "dkerrorpage.h"
#include "dkfakecef.h"
#include "dkfolders.h"
#include "dkimages.h"
#include "dklogincontenttab.h"
#include "dklogincontentview.h"
#include "dkloginmainwindow.h"
#include "dklogintypeitem.h"
#include "dkloginwebview.h"

#include <QApplication>
#include <QProcess>
#include <QQuickWidget>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QThreadPool>
#include <QtTest>

namespace {

const QColor kBrowserColour(220, 30, 40);

// What the runtime makes at the first load: a native child window of the widget that the
// handle names, filling it, with the page's texture inside.
QWidget* addBrowserWindow(WId parent) {
    QWidget* browser = DkFakeCef::makeBrowserWindow(parent);
    if (!browser)
        return nullptr;
    // The engine's view draws a page as this does: into a texture that each flush of the
    // window lays over whatever the window's widgets painted there. One colour that nothing
    // of the login window has.
    auto* page = new QQuickWidget(browser);
    page->setClearColor(kBrowserColour);
    page->setGeometry(browser->rect());
    browser->show();
    return browser;
}

// How many of the sampled screen points inside widget show the browser's colour: its corners
// and the middle of its edges, a few pixels in.
int browserPixelsOver(const QWidget* widget) {
    const QRect area(widget->mapToGlobal(QPoint()), widget->size());
    const QImage shot =
        widget->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    const int w = area.width() - 1;
    const int h = area.height() - 1;
    int count = 0;
    for (const QPoint& p : {QPoint(4, 4), QPoint(w - 4, 4), QPoint(4, h - 4), QPoint(w - 4, h - 4),
                            QPoint(w / 2, 4), QPoint(4, h / 2), QPoint(w / 2, h - 4)}) {
        const QColor c = shot.pixelColor(p);
        if (qAbs(c.red() - kBrowserColour.red()) < 12 && qAbs(c.green() - kBrowserColour.green()) < 12 &&
            qAbs(c.blue() - kBrowserColour.blue()) < 12)
            ++count;
    }
    return count;
}

std::shared_ptr<DkFakeCloud> cloudOf(DkLoginContentTab* page) {
    return DkFakeCef::instance().cloudOf(page->webView());
}

} // namespace

class TestDkLoginLayersX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void coversLieAboveTheBrowser_data();
    void coversLieAboveTheBrowser();
    void pageStartedAfterTheShowLiesInItsPlace_data();
    void pageStartedAfterTheShowLiesInItsPlace();
};

void TestDkLoginLayersX11::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    DkAllCommon::initRcc(QStringLiteral("1.5"));
}

void TestDkLoginLayersX11::cleanup() {
    QThreadPool::globalInstance()->waitForDone();
}

void TestDkLoginLayersX11::coversLieAboveTheBrowser_data() {
    QTest::addColumn<bool>("errorPanel");
    QTest::addColumn<bool>("noNativeSiblings");
    QTest::newRow("spinner") << false << false;
    QTest::newRow("error panel") << true << false;
    QTest::newRow("spinner, no native siblings") << false << true;
    QTest::newRow("error panel, no native siblings") << true << true;
}

void TestDkLoginLayersX11::coversLieAboveTheBrowser() {
    QFETCH(bool, errorPanel);
    QFETCH(bool, noNativeSiblings);
    const bool before = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, noNativeSiblings);
    const auto restore = qScopeGuard(
        [before] { QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, before); });
    DkLoginMainWindow window;
    window.showLoginWindow(QGuiApplication::primaryScreen()->geometry());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DkLoginContentTab* page = window.contentView()->currentPage();
    DkLoginWebView* view = page->webView();
    QTRY_COMPARE(cloudOf(page)->loaded.size(), 1);
    // The page has loaded and shows.
    view->receBrowserLoadEnd();
    QWidget* browser = addBrowserWindow(cloudOf(page)->parent);
    QVERIFY(browser);
    QTRY_COMPARE(browserPixelsOver(view), 7);

    // A cover that comes up later lies above the browser's window, which paints nothing new.
    QWidget* cover = view->waitWidget();
    if (errorPanel) {
        view->receBrowserLoadError(-102, QStringLiteral("net::ERR_CONNECTION_REFUSED"));
        cover = view->errorPage();
    } else {
        view->start();
    }
    QVERIFY(cover->isVisible());
    QCOMPARE(cover->geometry(), view->geometry());
    QTRY_COMPARE(browserPixelsOver(view), 0);
    const QString folder = qEnvironmentVariable("ZEB_BINARY_DIR") + QStringLiteral("/screenshots/login");
    if (QDir().mkpath(folder))
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           folder + QLatin1Char('/') +
                               QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(',') +
                               QStringLiteral(".png")});

    // The next page that loads takes the cover away.
    view->loadUrl(cloudOf(page)->loaded.first());
    view->receBrowserLoadEnd();
    QVERIFY(!cover->isVisible());
    QTRY_COMPARE(browserPixelsOver(view), 7);
}

void TestDkLoginLayersX11::pageStartedAfterTheShowLiesInItsPlace_data() {
    QTest::addColumn<int>("item");
    QTest::newRow("dingtalk") << 1;
    QTest::newRow("qq") << 2;
    QTest::newRow("phone") << 3;
}

// The pages other than WeChat start at their type's first click, when the window is shown:
// their host becomes a native window then, and must lie where the page does, not at the
// window's top-left corner over the logo.
void TestDkLoginLayersX11::pageStartedAfterTheShowLiesInItsPlace() {
    QFETCH(int, item);
    DkLoginMainWindow window;
    window.showLoginWindow(QGuiApplication::primaryScreen()->geometry());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DkLoginTypeItem* type = window.contentView()->items().at(item);
    QTest::mouseClick(type, Qt::LeftButton, {}, type->rect().center());
    DkLoginContentTab* page = window.contentView()->currentPage();
    DkLoginWebView* view = page->webView();
    QCOMPARE(page, window.contentView()->findChildren<QStackedWidget*>().value(0)->widget(item));
    QVERIFY(view->windowHandle());
    QCOMPARE(view->windowHandle()->geometry(),
             QRect(view->mapTo(view->nativeParentWidget(), QPoint()), view->size()));
    // Whatever the page's address (here there is no core service to give the QQ and DingTalk
    // ones: their start ends on the error panel), the browser is made at the first load,
    // inside the host.
    QTRY_VERIFY(!cloudOf(page)->loaded.isEmpty() || (view->errorPage() && view->errorPage()->isVisible()));
    view->loadUrl(QStringLiteral("about:blank"));
    view->receBrowserLoadEnd();
    QWidget* browser = addBrowserWindow(cloudOf(page)->parent);
    QVERIFY(browser);
    // Over the whole page (the QQ view is wider: its part beyond the page is not drawn).
    QTRY_COMPARE(browserPixelsOver(page), 7);
}

int main(int argc, char** argv) {
    // As the browser runtime sets it on X11 before the first window: every window is painted
    // and presented through the GPU path.
    qputenv("QT_WIDGETS_RHI", "1");
    QApplication app(argc, argv);
    TestDkLoginLayersX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dkloginlayers_x11.moc"
