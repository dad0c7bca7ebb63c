// The main window's first show on each of three screens (one left of the primary, the
// primary at 2560 x 1440, a small one on the right), and later shows that keep its place.
#include "dkclientidentity.h"
#include "mainwindowfixture.h"

#include <QScreen>
#include <QtTest>

namespace {

QScreen* screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

class TestDkMainBrowserScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstShow_data();
    void firstShow();
    void laterShowsKeepPlace();
};

void TestDkMainBrowserScreens::initTestCase() {
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
    QCOMPARE(QGuiApplication::screens().size(), 3);
}

void TestDkMainBrowserScreens::firstShow_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("left of the primary") << "left" << QRect(-1560, 81, 1200, 918);
    QTest::newRow("2560 x 1440") << "main" << QRect(680, 255, 1200, 930);
    // 652 pixels high by the rule: the window's minimum height of 688 gives way to it.
    QTest::newRow("1366 x 768 on the right") << "small" << QRect(2560 + 102, 58, 1161, 652);
}

void TestDkMainBrowserScreens::firstShow() {
    QFETCH(QString, screen);
    QFETCH(QRect, expected);
    QScreen* target = screenNamed(screen);
    QVERIFY(target);
    MainWindowFixture f;
    QVERIFY(f.show(target->geometry()));
    QCOMPARE(f.window->geometry(), expected);
    QCOMPARE(f.window->screen(), target);
}

void TestDkMainBrowserScreens::laterShowsKeepPlace() {
    MainWindowFixture f;
    QVERIFY(f.show(screenNamed(QStringLiteral("left"))->geometry()));
    const QRect first = f.window->geometry();
    f.window->hide();
    f.window->showMainWindow(screenNamed(QStringLiteral("main"))->geometry());
    QCOMPARE(f.window->geometry(), first);
    f.window->reshow();
    QCOMPARE(f.window->geometry(), first);
    QCOMPARE(f.window->screen(), screenNamed(QStringLiteral("left")));
}

QTEST_MAIN(TestDkMainBrowserScreens)
#include "tst_dkmainbrowserscreens.moc"
