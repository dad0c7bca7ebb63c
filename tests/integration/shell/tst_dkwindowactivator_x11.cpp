// Bringing another process's window forward on a real X server with a window manager
// (openbox under Xvfb). The other process is this executable started with
// "--window [minimised]": it shows a frameless window, prints its id and runs until its
// standard input closes.
#include "dkwindowactivator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QWidget>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

int runWindow(bool minimised) {
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    window.setWindowTitle(QStringLiteral("activation target"));
    window.setGeometry(200, 150, 500, 300);
    if (minimised)
        window.showMinimized();
    else
        window.show();
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, qApp, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QApplication::exec();
}

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name) {
    xcb_connection_t* c = connection();
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

xcb_window_t root() {
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// What the window manager says: the root's _NET_ACTIVE_WINDOW.
quint32 activeWindow() {
    xcb_connection_t* c = connection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    quint32 window = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    free(reply);
    return window;
}

int mapState(quint32 window) {
    xcb_connection_t* c = connection();
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const int state = reply ? reply->map_state : -1;
    free(reply);
    return state;
}

bool windowManagerRunning() {
    xcb_connection_t* c = connection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool running = reply && xcb_get_property_value_length(reply) == 4;
    free(reply);
    return running;
}

struct OtherProcess {
    QProcess process;
    quint32 window = 0;
    bool start(bool minimised) {
        QStringList args{QStringLiteral("--window")};
        if (minimised)
            args << QStringLiteral("minimised");
        process.start(QCoreApplication::applicationFilePath(), args);
        if (!process.waitForStarted(10000))
            return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(20000))
                return false;
        window = process.readLine().trimmed().toUInt();
        return window != 0;
    }
    ~OtherProcess() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(10000);
    }
};

} // namespace

class TestDkWindowActivatorX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void activatesAnotherProcessWindow_data();
    void activatesAnotherProcessWindow();
    void missingWindow();

private:
    QWidget m_front; // the window that is active before each activation
};

void TestDkWindowActivatorX11::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), 20000);
    m_front.setWindowTitle(QStringLiteral("front"));
    m_front.setGeometry(100, 100, 700, 500);
}

void TestDkWindowActivatorX11::activatesAnotherProcessWindow_data() {
    QTest::addColumn<bool>("minimised");
    QTest::newRow("behind another window") << false;
    QTest::newRow("minimised") << true;
}

void TestDkWindowActivatorX11::activatesAnotherProcessWindow() {
    QFETCH(bool, minimised);
    OtherProcess other;
    QVERIFY(other.start(minimised));
    if (minimised)
        QTRY_VERIFY_WITH_TIMEOUT(mapState(other.window) == XCB_MAP_STATE_UNMAPPED, 20000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(mapState(other.window) == XCB_MAP_STATE_VIEWABLE, 20000);

    // Our own window comes to the front, so the other one really has to change.
    m_front.show();
    m_front.raise();
    m_front.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), quint32(m_front.winId()), 20000);

    QElapsedTimer clock;
    clock.start();
    const DkWindowActivator::Result result = DkWindowActivator::activate(other.window, 3000);
    QVERIFY2(result.activated, qPrintable(result.detail));
    QVERIFY(clock.elapsed() < 3000); // it waited for the window manager, not for a fixed time
    QCOMPARE(activeWindow(), other.window);
    QCOMPARE(mapState(other.window), int(XCB_MAP_STATE_VIEWABLE));
    QCOMPARE(result.detail.contains(QStringLiteral("minimised")), minimised);
    m_front.hide();
}

void TestDkWindowActivatorX11::missingWindow() {
    quint32 gone = 0;
    {
        OtherProcess other;
        QVERIFY(other.start(false));
        gone = other.window;
    }
    QTRY_COMPARE_WITH_TIMEOUT(mapState(gone), -1, 20000);
    QElapsedTimer clock;
    clock.start();
    const DkWindowActivator::Result result = DkWindowActivator::activate(gone, 3000);
    QVERIFY(!result.activated);
    QVERIFY2(result.detail.contains(QStringLiteral("does not exist")), qPrintable(result.detail));
    QVERIFY(clock.elapsed() < 2000);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc >= 3 && std::strcmp(argv[2], "minimised") == 0);
    TestDkWindowActivatorX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dkwindowactivator_x11.moc"
