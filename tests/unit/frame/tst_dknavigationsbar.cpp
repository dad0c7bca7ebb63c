#include "dknavigationsbar.h"

#include <QtTest>

namespace {

class RecordingBar : public DkNavigationsBar {
public:
    explicit RecordingBar(QWidget* window)
        : DkNavigationsBar(window) {
        setGeometry(0, 0, 400, 40);
    }
    QStringList hooks;

protected:
    void onWindowMaximized() override { hooks << "maximized"; }
    void onWindowMinimized() override { hooks << "minimized"; }
    void onWindowRestored() override { hooks << "restored"; }
};

struct Fixture {
    Fixture()
        : window(nullptr, Qt::FramelessWindowHint)
        , bar(&window) {
        window.setGeometry(100, 100, 400, 300);
        window.show();
    }
    QWidget window;
    RecordingBar bar;
};

} // namespace

class TestDkNavigationsBar : public QObject {
    Q_OBJECT

private slots:
    void doubleClickToggles();
    void doubleClickWhenNotMaximizable();
    void rightDoubleClickDoesNothing();
    void hooksFollowWindowState();
    void windowOperations();
    void nullWindow();
};

void TestDkNavigationsBar::doubleClickToggles() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QCOMPARE(f.bar.controlledWindow(), &f.window);
    QVERIFY(f.bar.isMaximizable());

    QTest::mouseDClick(&f.bar, Qt::LeftButton, {}, QPoint(200, 20));
    QTRY_VERIFY(f.window.isMaximized());
    QTest::mouseDClick(&f.bar, Qt::LeftButton, {}, QPoint(200, 20));
    QTRY_VERIFY(!f.window.isMaximized());
    QCOMPARE(f.window.geometry(), QRect(100, 100, 400, 300));
}

void TestDkNavigationsBar::doubleClickWhenNotMaximizable() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.bar.setMaximizable(false);
    QTest::mouseDClick(&f.bar, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::qWait(0);
    QVERIFY(!f.window.isMaximized());
    QCOMPARE(f.window.geometry(), QRect(100, 100, 400, 300));
    QVERIFY(f.bar.hooks.isEmpty());

    // Nor does it restore a window maximised some other way.
    f.window.showMaximized();
    QTRY_VERIFY(f.window.isMaximized());
    QTest::mouseDClick(&f.bar, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::qWait(0);
    QVERIFY(f.window.isMaximized());
}

void TestDkNavigationsBar::rightDoubleClickDoesNothing() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTest::mouseDClick(&f.bar, Qt::RightButton, {}, QPoint(200, 20));
    QTest::qWait(0);
    QVERIFY(!f.window.isMaximized());
}

void TestDkNavigationsBar::hooksFollowWindowState() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.showMaximized();
    QTRY_COMPARE(f.bar.hooks, QStringList{"maximized"});
    f.window.showMinimized();
    QTRY_COMPARE(f.bar.hooks, (QStringList{"maximized", "minimized"}));
    f.window.showNormal();
    QTRY_COMPARE(f.bar.hooks, (QStringList{"maximized", "minimized", "restored"}));
}

void TestDkNavigationsBar::windowOperations() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QVERIFY(!f.bar.isWindowMaximized());
    QVERIFY(!f.bar.isWindowMinimized());

    f.bar.maximizeWindow();
    QTRY_VERIFY(f.bar.isWindowMaximized());
    f.bar.maximizeWindow(); // already maximised: no second state change
    QTest::qWait(0);
    QCOMPARE(f.bar.hooks, QStringList{"maximized"});

    f.bar.minimizeWindow();
    QTRY_VERIFY(f.bar.isWindowMinimized());
    f.bar.restoreWindow();
    QTRY_VERIFY(!f.bar.isWindowMinimized());
    QVERIFY(!f.bar.isWindowMaximized());
    QCOMPARE(f.bar.hooks.last(), QStringLiteral("restored"));
}

void TestDkNavigationsBar::nullWindow() {
    DkNavigationsBar bar(nullptr);
    QVERIFY(!bar.isWindowMaximized());
    bar.maximizeWindow();
    bar.minimizeWindow();
    bar.restoreWindow();
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(1, 1));
    QVERIFY(!bar.isWindowMaximized());
}

QTEST_MAIN(TestDkNavigationsBar)
#include "tst_dknavigationsbar.moc"
