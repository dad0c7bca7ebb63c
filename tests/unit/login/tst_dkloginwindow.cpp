// The login window, its type bar and pages, with a browser host that shows nothing.

#include "dkcirclewait.h"
#include "dkdisplayscale.h"
#include "dkerrorpage.h"
#include "dkfakecef.h"
#include "dkfolders.h"
#include "dkimages.h"
#include "dklogincontenttab.h"
#include "dklogincontentview.h"
#include "dkloginmainwindow.h"
#include "dkloginnavigation.h"
#include "dklogintypeitem.h"
#include "dkloginwebview.h"
#include "dksettings.h"
#include "zebtesttallyevents.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

namespace {

// The login-show events written so far, by type label.
QStringList loginShowTypes() {
    QStringList types;
    for (const ZebTallyEvent& event : zebTallyEvents(QStringLiteral("login_show"))) {
        if (event.name == QLatin1String("login_show") && event.pairs.contains(QStringLiteral("type")))
            types << event.pairs.value(QStringLiteral("type"));
    }
    return types;
}

std::shared_ptr<DkFakeCloud> cloudOf(DkLoginContentTab* page) {
    return DkFakeCef::instance().cloudOf(page->webView());
}

// Makes what the browser runtime makes at the first load, shown.
QWidget* addBrowserWindow(WId parent) {
    QWidget* browser = DkFakeCef::makeBrowserWindow(parent);
    if (browser)
        browser->show();
    return browser;
}

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    QHash<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

// The login types and their pages, from top down: every widget that has a native window of
// its own, described, but those of expected; and the expected ones that have none.
QStringList nativeWindowsBut(QWidget* top, const QList<QWidget*>& expected) {
    QStringList wrong;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
        if (widget->isWindow())
            continue;
        const bool native = widget->internalWinId() != 0;
        if (native != expected.contains(widget))
            wrong << QStringLiteral("%1 %2 native")
                         .arg(QString::fromLatin1(widget->metaObject()->className()),
                              native ? QStringLiteral("is") : QStringLiteral("is not"));
        // A native window below widgets that are not must still lie where its widget is.
        if (native && widget->isVisible()) {
            const QRect expectedPlace(widget->mapTo(widget->nativeParentWidget(), QPoint()), widget->size());
            if (widget->windowHandle()->geometry() != expectedPlace)
                wrong << QStringLiteral("%1 window at %2,%3 not at %4,%5")
                             .arg(QString::fromLatin1(widget->metaObject()->className()))
                             .arg(widget->windowHandle()->geometry().x())
                             .arg(widget->windowHandle()->geometry().y())
                             .arg(expectedPlace.x())
                             .arg(expectedPlace.y());
        }
    }
    return wrong;
}

} // namespace

class TestDkLoginWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void layoutAndOrder();
    void geometryOnFirstShow_data();
    void geometryOnFirstShow();
    void secondShowKeepsPlace();
    void closeBarSpansTheTop();
    void onlyBrowsersAndTheirCoversAreNative_data();
    void onlyBrowsersAndTheirCoversAreNative();
    void spinnerTurnsAlone();
    void clickShowsPageAndBlanksOthers_data();
    void clickShowsPageAndBlanksOthers();
    void clickOnSelectedTypeRestartsIt();
    void pageLeftEarlyStaysBlank();
    void emptyLoginUrlShowsFallback();
    void moveNoticeReachesCurrentPage();
    void closingQuitsTheEventLoop();
};

void TestDkLoginWindow::initTestCase() {
    DkAllCommon::initRcc(QStringLiteral("1.5"));
    QVERIFY(QFile::exists(DkAllCommon::getOuterImagePath(QStringLiteral("login_logo_background.png"))));
}

void TestDkLoginWindow::cleanup() {
    // Pool workers of the last test report to views that are gone: they must not matter.
    QThreadPool::globalInstance()->waitForDone();
    DkAllCommon::setScaleFactorOverride(0);
}

void TestDkLoginWindow::layoutAndOrder() {
    DkLoginMainWindow window;
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowTitleHint));
    QVERIFY(!window.shadowBorder()->isResizable());
    QVERIFY(!window.isVisible());
    QVERIFY(!window.navigation()->isMaximizable());
    QCOMPARE(window.palette().color(QPalette::Inactive, QPalette::Window), QColor(Qt::white));
    QCOMPARE(window.leftPanel()->styleSheet(), QStringLiteral("background : #1F69EB"));

    DkLoginContentView* content = window.contentView();
    QStringList texts;
    for (DkLoginTypeItem* item : content->items())
        texts << item->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("微信"), QStringLiteral("钉钉"), QStringLiteral("QQ"),
                                 QStringLiteral("手机或邮箱")}));
    QCOMPARE(content->pages()->count(), 4);
    QCOMPARE(content->pages()->size(), QSize(574, 400));
    QList<int> types;
    for (int i = 0; i < content->pages()->count(); ++i)
        types << qobject_cast<DkLoginContentTab*>(content->pages()->widget(i))->webView()->loginType();
    QCOMPARE(types, (QList<int>{2, 4, 1, 3}));
    for (DkLoginTypeItem* item : content->items())
        QCOMPARE(content->pageOf(item)->webView()->loginType(), types.at(content->items().indexOf(item)));

    // WeChat is selected and loads at once; the others wait for a click.
    QCOMPARE(content->pages()->currentIndex(), 0);
    QVERIFY(content->items().at(0)->isSelected());
    QVERIFY(content->items().at(0)->isUnderlineShown());
    QVERIFY(content->items().at(0)->textStyleSheet().contains(QLatin1String("#3c414b")));
    for (int i = 1; i < 4; ++i) {
        QVERIFY(!content->items().at(i)->isSelected());
        QVERIFY(!content->items().at(i)->isUnderlineShown());
        QVERIFY(content->items().at(i)->textStyleSheet().contains(QLatin1String("#a8afbc")));
    }
    auto weChat = cloudOf(content->currentPage());
    QVERIFY(weChat);
    QCOMPARE(weChat->loginReceiver, content->currentPage()->webView());
    QCOMPARE(weChat->receiver, content->currentPage()->webView());
    QTRY_COMPARE(weChat->loaded.size(), 1);
    QCOMPARE(weChat->loaded.first(),
             DkAllCommon::accountOrigin() + QStringLiteral("/v1/qrcodelogin?accessid=") +
                 DkAllCommon::weChatAppId() + QStringLiteral("&qrcodetype=miniprogram"));
    QVERIFY(weChat->parent != 0);
    // The spinner stays up until the page reports its load.
    QVERIFY(content->currentPage()->webView()->waitWidget()->isVisibleTo(&window));
    QVERIFY(content->currentPage()->webView()->waitWidget()->isRunning());
    content->currentPage()->webView()->receBrowserLoadEnd();
    QVERIFY(!content->currentPage()->webView()->waitWidget()->isVisibleTo(&window));
    for (int i = 1; i < 4; ++i)
        QVERIFY(cloudOf(content->pageOf(content->items().at(i)))->loaded.isEmpty());

    // The QQ page's view is 20 pixels wider than the stack.
    auto* qq = qobject_cast<DkLoginContentTab*>(content->pages()->widget(2));
    QCOMPARE(qq->webView()->minimumWidth(), 594);
}

void TestDkLoginWindow::geometryOnFirstShow_data() {
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("1366x768 at 1.0") << 1.0 << QRect(0, 0, 1366, 768) << QRect(173, 58, 1019, 652);
    QTest::newRow("1920x1080 at 1.0") << 1.0 << QRect(0, 0, 1920, 1080) << QRect(450, 144, 1019, 791);
    QTest::newRow("second screen at 1.0") << 1.0 << QRect(1920, 0, 1280, 720) << QRect(2050, 54, 1019, 612);
    QTest::newRow("2560x1440 at 1.5") << 1.5 << QRect(0, 0, 2560, 1440) << QRect(516, 127, 1528, 1186);
    QTest::newRow("3840x2160 at 2.0") << 2.0 << QRect(0, 0, 3840, 2160) << QRect(901, 289, 2038, 1582);
}

void TestDkLoginWindow::geometryOnFirstShow() {
    QFETCH(qreal, scale);
    QFETCH(QRect, screen);
    QFETCH(QRect, expected);
    DkAllCommon::setScaleFactorOverride(scale);
    DkLoginMainWindow window;
    window.showLoginWindow(screen);
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), expected);
    QCOMPARE(window.contentView()->pages()->size(), QSize(qRound(574 * scale), qRound(400 * scale)));
}

void TestDkLoginWindow::secondShowKeepsPlace() {
    DkLoginMainWindow window;
    window.showLoginWindow(QRect(0, 0, 1366, 768));
    QCOMPARE(window.geometry(), QRect(173, 58, 1019, 652));
    window.hide();
    window.showLoginWindow(QRect(1366, 0, 1920, 1080));
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), QRect(173, 58, 1019, 652));
}

void TestDkLoginWindow::closeBarSpansTheTop() {
    DkLoginMainWindow window;
    window.showLoginWindow(QRect(0, 0, 1920, 1080));
    QCOMPARE(window.navigation()->geometry(), QRect(2, 2, 1019 - 2, 44));
    QPushButton* close = window.navigation()->closeButton();
    QCOMPARE(close->size(), QSize(35, 25));
    QCOMPARE(close->focusPolicy(), Qt::NoFocus);
    // Its last column is the bar's, the window's last column.
    QCOMPARE(close->mapTo(&window, QPoint(close->width() - 1, 0)).x(), window.width() - 1);
}

void TestDkLoginWindow::onlyBrowsersAndTheirCoversAreNative_data() {
    QTest::addColumn<bool>("noNativeSiblings");
    QTest::newRow("native siblings made by Qt") << false;
    QTest::newRow("no native siblings") << true;
}

// Each native window presents itself whole whenever the window paints: only a started page's
// browser host, its browser and the covers that must lie above that browser are native.
void TestDkLoginWindow::onlyBrowsersAndTheirCoversAreNative() {
    QFETCH(bool, noNativeSiblings);
    const bool before = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, noNativeSiblings);
    const auto restore = qScopeGuard(
        [before] { QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, before); });
    DkLoginMainWindow window;
    window.showLoginWindow(QRect(0, 0, 1920, 1080));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DkLoginContentView* content = window.contentView();
    DkLoginWebView* weChat = content->currentPage()->webView();
    auto cloud = cloudOf(content->currentPage());
    QTRY_COMPARE(cloud->loaded.size(), 1);
    // The browser is made at the host's laid-out size, not at a size from before the layout.
    QCOMPARE(QWidget::find(cloud->parent), weChat);
    QCOMPARE(weChat->size(), QSize(574, 400));
    QCOMPARE(cloud->windowSize, weChat->size());
    QWidget* browser = addBrowserWindow(cloud->parent);
    QVERIFY(browser);
    // Both covers up: the error panel, and the spinner of a restart over it.
    weChat->receBrowserLoadError(-102, QStringLiteral("net::ERR_CONNECTION_REFUSED"));
    weChat->start();
    QVERIFY(weChat->errorPage()->isVisible());
    QVERIFY(weChat->waitWidget()->isVisible());
    // The spinner's circle plays in a small window of its own; the other pages' spinners have
    // none until their pages start.
    QList<QWidget*> expected{weChat, browser, weChat->errorPage(), weChat->waitWidget(),
                             weChat->waitWidget()->findChild<QLabel*>()};
    QVERIFY(expected.last());
    QStringList wrong = nativeWindowsBut(content, expected);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    // Raised over the host, the covers lie above the browser window inside it.
    const QObjectList stack = content->currentPage()->children();
    QVERIFY(stack.indexOf(weChat->waitWidget()) > stack.indexOf(weChat));
    QVERIFY(stack.indexOf(weChat->errorPage()) > stack.indexOf(weChat));

    // A page started later gets its own; the first page's windows stay where they belong.
    QTest::mouseClick(content->items().at(3), Qt::LeftButton);
    DkLoginWebView* phone = content->currentPage()->webView();
    QTRY_COMPARE(cloudOf(content->currentPage())->loaded.size(), 1);
    QCOMPARE(cloudOf(content->currentPage())->windowSize, QSize(574, 400));
    QWidget* phoneBrowser = addBrowserWindow(cloudOf(content->currentPage())->parent);
    QVERIFY(phoneBrowser);
    expected << phone << phoneBrowser << phone->waitWidget() << phone->waitWidget()->findChild<QLabel*>();
    QVERIFY(expected.last());
    // Made while the cover shows, the circle still sits in the cover's middle.
    QVERIFY(expected.last()->isVisible());
    QTRY_COMPARE(expected.last()->geometry().center(), phone->waitWidget()->rect().center());
    QTest::mouseClick(content->items().at(0), Qt::LeftButton);
    QTRY_VERIFY(weChat->isVisible());
    wrong = nativeWindowsBut(content, expected);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

// A frame of the turning circle repaints the circle only, not the white cover around it nor the
// page's browser below (each of them a whole window presented again), also below the login
// content's style sheet, which takes a label's own background fill away.
void TestDkLoginWindow::spinnerTurnsAlone() {
    DkLoginMainWindow window;
    window.showLoginWindow(QRect(0, 0, 1920, 1080));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DkLoginWebView* view = window.contentView()->currentPage()->webView();
    DkCircleWait* cover = view->waitWidget();
    auto* circle = cover->findChild<QLabel*>();
    QVERIFY(circle);
    QVERIFY(cover->isVisible());
    PaintCounter counter;
    for (QWidget* widget :
         {static_cast<QWidget*>(cover), static_cast<QWidget*>(circle), static_cast<QWidget*>(view)})
        widget->installEventFilter(&counter);
    QTRY_VERIFY(counter.paints.value(circle) > 0);
    cover->stop(); // only the updates below
    counter.paints.clear();

    for (int i = 1; i <= 5; ++i) {
        circle->update();
        QTRY_COMPARE(counter.paints.value(circle), i);
    }
    QCOMPARE(counter.paints.value(cover), 0);
    QCOMPARE(counter.paints.value(view), 0);

    // An update of the cover beside the circle does repaint it: the count above can move. The
    // cover is opaque: the browser's host below it is not repainted either.
    cover->update(QRect(0, 0, 50, 50));
    QTRY_VERIFY(counter.paints.value(cover) > 0);
    QCOMPARE(counter.paints.value(view), 0);
}

void TestDkLoginWindow::clickShowsPageAndBlanksOthers_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("label");
    QTest::newRow("dingtalk reports wechat") << 1 << "wechat";
    QTest::newRow("qq") << 2 << "qq";
    QTest::newRow("phone") << 3 << "phone(email)";
}

void TestDkLoginWindow::clickShowsPageAndBlanksOthers() {
    QFETCH(int, item);
    QFETCH(QString, label);
    DkLoginMainWindow window;
    window.showLoginWindow(QRect(0, 0, 1920, 1080));
    DkLoginContentView* content = window.contentView();
    const QList<DkLoginTypeItem*> items = content->items();
    QTRY_COMPARE(cloudOf(content->pageOf(items.at(0)))->loaded.size(), 1);
    const int shown = loginShowTypes().size();

    QTest::mouseClick(items.at(item), Qt::LeftButton);

    QCOMPARE(content->currentPage(), content->pageOf(items.at(item)));
    QCOMPARE(content->pages()->currentIndex(), item);
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i)->isSelected(), i == item);
        QCOMPARE(items.at(i)->isUnderlineShown(), i == item);
        auto cloud = cloudOf(content->pageOf(items.at(i)));
        if (i == item)
            continue;
        // Every other page is blanked, whether it had loaded anything or not.
        QVERIFY(!cloud->loaded.isEmpty());
        QCOMPARE(cloud->loaded.last(), QStringLiteral("about:blank"));
    }
    // The underline spans icon and text along the item's bottom.
    QWidget* underline = items.at(item)->underline();
    QVERIFY(underline->isVisible());
    QCOMPARE(underline->height(), 2);
    QVERIFY(underline->width() > 24 + 10);
    QCOMPARE(underline->geometry().bottom(), items.at(item)->height() - 1);
    QTRY_COMPARE(loginShowTypes().size(), shown + 1);
    QCOMPARE(loginShowTypes().last(), label);
    DkLoginWebView* view = content->currentPage()->webView();
    if (item == 3) {
        QTRY_COMPARE(cloudOf(content->currentPage())->loaded.size(), 1);
        QCOMPARE(cloudOf(content->currentPage())->loaded.first(),
                 DkAllCommon::accountOrigin() + QStringLiteral("/v1/accountlogin?hide=back"));
    } else {
        // Without a started core service QQ and DingTalk get no login page address.
        QTRY_VERIFY(view->errorPage() && view->errorPage()->isVisibleTo(&window));
    }
}

void TestDkLoginWindow::clickOnSelectedTypeRestartsIt() {
    DkLoginMainWindow window;
    window.showLoginWindow(QRect(0, 0, 1920, 1080));
    DkLoginContentView* content = window.contentView();
    DkLoginTypeItem* phone = content->items().at(3);
    auto cloud = cloudOf(content->pageOf(phone));
    QTest::mouseClick(phone, Qt::LeftButton);
    QTRY_COMPARE(cloud->loaded.size(), 1);
    content->currentPage()->webView()->receBrowserLoadEnd();
    QVERIFY(!content->currentPage()->webView()->waitWidget()->isVisibleTo(&window));

    QTest::mouseClick(phone, Qt::LeftButton);
    QVERIFY(phone->isSelected());
    QVERIFY(content->currentPage()->webView()->waitWidget()->isVisibleTo(&window));
    QTRY_COMPARE(cloud->loaded.size(), 2);
    QCOMPARE(cloud->loaded.at(1), cloud->loaded.at(0));

    // A press that ends outside the item is no click.
    QTest::mousePress(phone, Qt::LeftButton);
    QTest::mouseRelease(phone, Qt::LeftButton, {}, QPoint(-5, -5));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(cloud->loaded.size(), 2);
}

void TestDkLoginWindow::pageLeftEarlyStaysBlank() {
    DkLoginMainWindow window;
    window.showLoginWindow(QRect(0, 0, 1920, 1080));
    DkLoginContentView* content = window.contentView();
    auto weChat = cloudOf(content->pageOf(content->items().at(0)));
    // Left before its login page address has reached it.
    QTest::mouseClick(content->items().at(3), Qt::LeftButton);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QTRY_COMPARE(cloudOf(content->currentPage())->loaded.size(), 1);
    QVERIFY(!weChat->loaded.isEmpty());
    QCOMPARE(weChat->loaded.last(), QStringLiteral("about:blank"));

    // Blanked while its browser is still being made: the blank page follows once it exists.
    QTest::mouseClick(content->items().at(0), Qt::LeftButton);
    QTRY_VERIFY(weChat->loaded.last().contains(QLatin1String("/v1/qrcodelogin")));
    weChat->refuseLoads = true;
    QTest::mouseClick(content->items().at(3), Qt::LeftButton);
    QTRY_COMPARE(content->pages()->currentIndex(), 3);
    weChat->refuseLoads = false;
    QVERIFY(weChat->loaded.last().contains(QLatin1String("/v1/qrcodelogin")));
    content->pageOf(content->items().at(0))->webView()->receBrowserCreated();
    QTRY_COMPARE(weChat->loaded.last(), QStringLiteral("about:blank"));
}

void TestDkLoginWindow::emptyLoginUrlShowsFallback() {
    DkLoginMainWindow window;
    window.showLoginWindow(QRect(0, 0, 1920, 1080));
    DkLoginTypeItem* qq = window.contentView()->items().at(2);
    QTest::mouseClick(qq, Qt::LeftButton);
    DkLoginWebView* view = window.contentView()->currentPage()->webView();
    QTRY_VERIFY(view->errorPage() && view->errorPage()->isVisibleTo(&window));
    QCOMPARE(view->errorPage()->message(), QStringLiteral("网络连接暂不可用，请稍后重试"));
    QVERIFY(!view->waitWidget()->isVisibleTo(&window));
    QCOMPARE(view->errorPage()->size(), window.contentView()->pages()->size());
    QCOMPARE(view->errorPage()->retryButton()->text(), QStringLiteral("重新加载"));

    // The retry button starts the page again: spinner first, then the same failure.
    QTest::mouseClick(view->errorPage()->retryButton(), Qt::LeftButton);
    QVERIFY(view->waitWidget()->isVisibleTo(&window));
    QTRY_VERIFY(!view->waitWidget()->isVisibleTo(&window));
    QVERIFY(view->errorPage()->isVisibleTo(&window));
    // A new page being browsed hides the panel.
    view->receBeforeBrowse();
    QVERIFY(!view->errorPage()->isVisibleTo(&window));
}

void TestDkLoginWindow::moveNoticeReachesCurrentPage() {
    DkLoginMainWindow window;
    DkLoginContentView* content = window.contentView();
    window.onBorderResizing();
    QCOMPARE(cloudOf(content->pageOf(content->items().at(0)))->moveNotices, 1);
    QTest::mouseClick(content->items().at(3), Qt::LeftButton);
    window.notifyMoveOrResizeStarted();
    QCOMPARE(cloudOf(content->pageOf(content->items().at(3)))->moveNotices, 1);
    QCOMPARE(cloudOf(content->pageOf(content->items().at(0)))->moveNotices, 1);
}

void TestDkLoginWindow::closingQuitsTheEventLoop() {
    auto* window = new DkLoginMainWindow;
    window->showLoginWindow(QRect(0, 0, 1366, 768));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTimer::singleShot(0, window->navigation()->closeButton(),
                       [window] { QTest::mouseClick(window->navigation()->closeButton(), Qt::LeftButton); });
    // A loop that the close does not end fails after the guard's time.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(7); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!window->isVisible());
    delete window;
}

QTEST_MAIN(TestDkLoginWindow)
#include "tst_dkloginwindow.moc"
