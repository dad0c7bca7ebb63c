// The main window on a 3840 x 2160 screen at a scale of 2.0, however the scale is set (the
// test is run once per way, see CMakeLists.txt): Qt's device pixel ratio and dpiScaled never
// both scale, so the window has the same size in device pixels every time.
#include "dkclientidentity.h"
#include "dkdisplayscale.h"
#include "dkimages.h"
#include "dkmasklabel.h"
#include "mainwindowfixture.h"

#include <QScreen>
#include <QtTest>

class TestDkMainBrowserScale : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oneScaleOnly();
    void windowInDevicePixels();
};

void TestDkMainBrowserScale::initTestCase() {
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
}

void TestDkMainBrowserScale::oneScaleOnly() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    const qreal factor = DkAllCommon::dpiScaled(1.0);
    qInfo() << "device pixel ratio" << ratio << "dpiScaled(1)" << factor << "logical dpi"
            << screen->logicalDotsPerInchX();
    QVERIFY2(qFuzzyCompare(ratio, 1.0) || qFuzzyCompare(factor, 1.0), "both scales are in force");
    QCOMPARE(ratio * factor, 2.0);
    QCOMPARE(screen->geometry().width() * ratio, 3840.0);
}

void TestDkMainBrowserScale::windowInDevicePixels() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    MainWindowFixture f;
    QVERIFY(f.show(screen->geometry()));
    f.openHome();
    f.openDocument(QStringLiteral("a"));
    f.settle();
    const auto device = [ratio](int logical) { return qRound(logical * ratio); };
    const QRect g = f.window->geometry();
    QCOMPARE(QRect(device(g.x()), device(g.y()), device(g.width()), device(g.height())),
             QRect(720, 162, 2400, 1836));
    QCOMPARE(device(f.window->minimumWidth()), 2056);
    QCOMPARE(device(f.strip()->height()), 88);
    QCOMPARE(device(f.item(0)->width()), 296);
    QCOMPARE(device(f.item(1)->minimumWidth()), 152);
    QCOMPARE(device(f.strip()->headLabel()->width()), 56);
    QCOMPARE(device(f.strip()->closeButton()->width()), 72);
}

QTEST_MAIN(TestDkMainBrowserScale)
#include "tst_dkmainbrowserscale.moc"
