// Both windows on a 1920 x 1080 screen at a scale where their minimum sizes are larger than
// their first show (1.5 and 2), and on a 3840 x 2160 screen at 2 (the test runs once per screen
// and scale, see CMakeLists.txt): each comes at its first-show geometry, wholly on the screen,
// with the minimum's numbers kept where they fit. The login pages are whole in the window: at
// their full size where it has room for them, zoomed out to its room where it has not.
#include "dkclientidentity.h"
#include "dkdisplayscale.h"
#include "dkfakecef.h"
#include "dkfolders.h"
#include "dklogincontenttab.h"
#include "dklogincontentview.h"
#include "dkloginmainwindow.h"
#include "dkloginnavigation.h"
#include "dkloginrules.h"
#include "dklogintype.h"
#include "dklogintypeitem.h"
#include "dkloginwebview.h"
#include "dkmainbrowser.h"
#include "dkmainbrowserrules.h"
#include "dkmultinavigation.h"
#include "dkwindowmanager.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QtTest>

using DkAllCommon::dpiScaled;

namespace {

QRect placedIn(const QWidget* window, const QWidget* widget) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The part of image drawn darker than a light grey.
QRect darkArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

class TestDkWindowFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainWindow();
    void loginWindow();
};

void TestDkWindowFit::initTestCase() {
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
    qInfo() << "dpiScaled(1)" << dpiScaled(1.0);
    QVERIFY(dpiScaled(1.0) >= 1.5);
}

void TestDkWindowFit::mainWindow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    DkWindowManager manager;
    const auto end = qScopeGuard([&manager] { manager.uninit(); });
    manager.switchToMainWindow();
    QTRY_VERIFY(manager.mainWindow() && manager.mainWindow()->isVisible());
    const QWidget* window = manager.mainWindow();
    const QRect expected = DkMainBrowserRules::firstShowGeometry(screen->geometry(), dpiScaled(1.0));
    QCOMPARE(window->geometry(), expected);
    QVERIFY(screen->availableGeometry().contains(window->frameGeometry()));
    // The rule's width fits at 1.5 and stays; its height does not and gives way.
    const int ruleWidth = int(dpiScaled(1028));
    QCOMPARE(window->minimumWidth(), qMin(ruleWidth, expected.width()));
    QCOMPARE(window->minimumHeight(), qMin(int(dpiScaled(688)), expected.height()));
    // The window's buttons draw their pictures (9 to 10 of the icons' 16 units) at its scale.
    const DkMultiNavigation* strip = manager.mainWindow()->tabNavigation();
    for (QPushButton* button : {strip->minimizeButton(), strip->maximizeButton(), strip->closeButton()}) {
        const QRect drawn = darkArea(button->grab().toImage());
        QVERIFY2(drawn.width() >= dpiScaled(8),
                 qPrintable(button->accessibleName() + QLatin1Char(' ') + describe(drawn)));
    }
}

void TestDkWindowFit::loginWindow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    DkWindowManager manager;
    const auto end = qScopeGuard([&manager] { manager.uninit(); });
    manager.switchToLoginWindow();
    QTRY_VERIFY(manager.loginWindow() && manager.loginWindow()->isVisible());
    DkLoginMainWindow* window = manager.loginWindow();
    const QRect expected =
        DkLoginRules::loginWindowGeometry(screen->geometry(), int(dpiScaled(1019)), int(dpiScaled(791)));
    QCOMPARE(window->geometry(), expected);
    QVERIFY(screen->availableGeometry().contains(window->frameGeometry()));
    window->grab().save(
        QDir::temp().filePath(QStringLiteral("tst_dkwindowfit-login-scale%1.png").arg(dpiScaled(1.0))));
    // Only at 2 on a 1080-pixel screen is the window (918 high) smaller than the pages' column
    // of the layout (999).
    const bool roomForFullPages = !(dpiScaled(1.0) > 1.99 && screen->geometry().height() <= 1080);
    const DkLoginContentView* content = window->contentView();
    const QRect stack = placedIn(window, content->pages());
    QVERIFY2(window->rect().contains(stack) && window->rect().contains(placedIn(window, content)),
             qPrintable(QStringLiteral("the pages at %1 in a window %2x%3")
                            .arg(describe(stack))
                            .arg(window->width())
                            .arg(window->height())));
    const QSize fullPages = dpiScaled(574, 400);
    if (roomForFullPages)
        QCOMPARE(content->pages()->size(), fullPages);
    else
        QVERIFY(content->pages()->height() < fullPages.height());
    // Each page as the stack shows it (a page not shown yet has not been laid out): at the
    // stack's place, as wide as the stack or as its view must be (the QQ page's is wider).
    for (DkLoginTypeItem* item : content->items()) {
        const DkLoginWebView* view = content->pageOf(item)->webView();
        const QRect placed(stack.topLeft(), QSize(qMax(stack.width(), view->minimumWidth()), stack.height()));
        QVERIFY2(window->rect().contains(placed),
                 qPrintable(QStringLiteral("page %1 at %2").arg(view->loginType()).arg(describe(placed))));
        // The page's browser, at its zoom, has at least the page's full size in the page's own
        // pixels (the QQ page 20 more than the stack's width).
        const std::shared_ptr<DkFakeCloud> cloud = DkFakeCef::instance().cloudOf(view);
        QVERIFY(cloud);
        const int fullWidth = fullPages.width() + (view->loginType() == LoginQQ ? int(dpiScaled(20)) : 0);
        QVERIFY2(placed.width() * 100 >= fullWidth * cloud->zoomPercent &&
                     placed.height() * 100 >= fullPages.height() * cloud->zoomPercent,
                 qPrintable(QStringLiteral("page %1: %2 at %3 %")
                                .arg(view->loginType())
                                .arg(describe(placed))
                                .arg(cloud->zoomPercent)));
        if (roomForFullPages)
            QCOMPARE(cloud->zoomPercent, 100);
        else
            QVERIFY2(cloud->zoomPercent < 100 && window->height() - placedIn(window, content).bottom() <
                                                     fullPages.height() / 100 + int(dpiScaled(2)),
                     qPrintable(QStringLiteral("zoomed to %1 %, the column ends at %2 of %3")
                                    .arg(cloud->zoomPercent)
                                    .arg(placedIn(window, content).bottom())
                                    .arg(window->height())));
    }

    // The close button's cross (9 of the icon's 16 units) is drawn at the window's scale.
    const QRect cross = darkArea(window->navigation()->closeButton()->grab().toImage());
    QVERIFY2(cross.width() >= dpiScaled(8) && cross.height() >= dpiScaled(8),
             qPrintable(QStringLiteral("the close button's cross is %1").arg(describe(cross))));
}

QTEST_MAIN(TestDkWindowFit)
#include "tst_dkwindowfit.moc"
