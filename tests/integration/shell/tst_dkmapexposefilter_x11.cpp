// Widget windows on a real X server (Xvfb with openbox), flushed through the GPU path as the
// browser runtime has it, with the filter that leaves a window's painting to the server's
// Expose events: what reaches the windows, and what the screen shows.
#include "dkmapexposefilter.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QQuickWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <xcb/xcb.h>

namespace {

const QColor kWindowColour(40, 160, 60);
const QColor kPageColour(220, 30, 40);
const QColor kCoverColour(30, 60, 200);

// Counts, per X window, the expose batches the server sent and the exposes that reached the
// window's QWindow (watching each window from before its first map, it comes after the
// filter, which watches a window from its MapNotify on, and sees only what it let through).
class ExposeLog : public QObject, public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) == XCB_EXPOSE) {
            const auto* expose = static_cast<const xcb_expose_event_t*>(message);
            if (expose->count == 0)
                ++fromServer[expose->window];
        }
        return false;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->handle() && window->isExposed())
            ++delivered[quint32(window->winId())];
        return false;
    }
    void clear() {
        fromServer.clear();
        delivered.clear();
    }
    QHash<quint32, int> fromServer;
    QHash<quint32, int> delivered;
};

ExposeLog* g_log = nullptr;

class Filled : public QWidget {
public:
    Filled(const QColor& colour, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// The main window's shape: a top level, the page's native window holding a texture-drawn
// page, and a native cover over part of the page.
struct Window {
    Window() {
        top.setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
        top.setGeometry(120, 100, 600, 400);
        page = new QWidget(&top);
        page->setGeometry(0, 50, 600, 350);
        page->setAttribute(Qt::WA_NativeWindow);
        auto* texture = new QQuickWidget(page);
        texture->setClearColor(kPageColour);
        texture->setGeometry(page->rect());
        cover = new Filled(kCoverColour, &top);
        cover->setGeometry(200, 150, 200, 150);
        cover->setAttribute(Qt::WA_NativeWindow);
    }
    Filled top{kWindowColour};
    QWidget* page = nullptr;
    Filled* cover = nullptr;
};

bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}

// The screen in the window's band above the page, the page beside the cover, the cover.
QString screenOf(const Window& w, bool withCover) {
    const QPoint origin = w.top.mapToGlobal(QPoint());
    const QImage shot =
        w.top.screen()->grabWindow(0, origin.x(), origin.y(), w.top.width(), w.top.height()).toImage();
    QStringList wrong;
    if (!near(shot.pixelColor(300, 20), kWindowColour))
        wrong << QStringLiteral("window");
    if (!near(shot.pixelColor(100, 300), kPageColour))
        wrong << QStringLiteral("page");
    if (withCover && !near(shot.pixelColor(300, 220), kCoverColour))
        wrong << QStringLiteral("cover");
    return wrong.isEmpty() ? QStringLiteral("painted")
                           : wrong.join(QLatin1Char(' ')) + QStringLiteral(" wrong");
}

// Each visible window was painted on the server's word, never ahead of it.
void verifyExposesFollowTheServer(const QList<const QWidget*>& windows) {
    for (const QWidget* widget : windows) {
        const quint32 id = quint32(widget->winId());
        QVERIFY2(g_log->delivered.value(id) >= 1, qPrintable(widget->objectName()));
        QVERIFY2(g_log->delivered.value(id) <= g_log->fromServer.value(id),
                 qPrintable(QStringLiteral("%1: %2 exposes for %3 from the server")
                                .arg(widget->objectName())
                                .arg(g_log->delivered.value(id))
                                .arg(g_log->fromServer.value(id))));
    }
}

} // namespace

class TestDkMapExposeFilterX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsArePaintedOnTheServersExposes_data();
    void windowsArePaintedOnTheServersExposes();
    void aMenuIsPaintedWholeAtItsFirstOpen_data();
    void aMenuIsPaintedWholeAtItsFirstOpen();
};

void TestDkMapExposeFilterX11::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    g_log = new ExposeLog;
    qApp->installNativeEventFilter(g_log);
    DkMapExposeFilter::installOnX11();
}

void TestDkMapExposeFilterX11::windowsArePaintedOnTheServersExposes_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("first show") << "show";
    QTest::newRow("shown again after a hide") << "show again";
    QTest::newRow("cover shown after the window") << "cover later";
}

void TestDkMapExposeFilterX11::windowsArePaintedOnTheServersExposes() {
    QFETCH(QString, step);
    Window w;
    w.top.setObjectName(QStringLiteral("top level"));
    w.page->setObjectName(QStringLiteral("page"));
    w.cover->setObjectName(QStringLiteral("cover"));
    const bool coverLater = step == QLatin1String("cover later");
    if (coverLater)
        w.cover->hide();
    for (QWidget* widget : {static_cast<QWidget*>(&w.top), w.page, static_cast<QWidget*>(w.cover)}) {
        widget->winId();
        widget->windowHandle()->installEventFilter(g_log);
    }
    g_log->clear();
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    QTRY_COMPARE_WITH_TIMEOUT(screenOf(w, !coverLater), QStringLiteral("painted"), 30000);
    if (step == QLatin1String("show again")) {
        w.top.hide();
        QTRY_VERIFY(!w.top.windowHandle()->isExposed());
        g_log->clear();
        w.top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        QTRY_COMPARE_WITH_TIMEOUT(screenOf(w, true), QStringLiteral("painted"), 30000);
    }
    if (coverLater) {
        g_log->clear();
        w.cover->show();
        QTRY_COMPARE_WITH_TIMEOUT(screenOf(w, true), QStringLiteral("painted"), 30000);
        verifyExposesFollowTheServer({w.cover});
        return;
    }
    verifyExposesFollowTheServer({&w.top, w.cover});
}

void TestDkMapExposeFilterX11::aMenuIsPaintedWholeAtItsFirstOpen_data() {
    QTest::addColumn<bool>("translucent");
    QTest::newRow("translucent") << true;
    QTest::newRow("opaque") << false;
}

// The strip's menus: a pop-up holding one panel of widgets through a widget action, opened
// for the first time. Every widget of the panel is on the screen without the pointer's help.
void TestDkMapExposeFilterX11::aMenuIsPaintedWholeAtItsFirstOpen() {
    QFETCH(bool, translucent);
    QMenu menu;
    menu.setWindowFlags(menu.windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu.setAttribute(Qt::WA_TranslucentBackground, translucent);
    auto* panel = new QWidget(&menu);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QColor colours[] = {kWindowColour, kPageColour, kCoverColour};
    QList<QWidget*> parts;
    for (const QColor& colour : colours) {
        auto* part = new Filled(colour, panel);
        part->setFixedSize(200, 40);
        layout->addWidget(part);
        parts << part;
    }
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(panel);
    menu.addAction(action);
    menu.popup(QPoint(300, 200));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    auto painted = [&] {
        QStringList wrong;
        for (int i = 0; i < parts.size(); ++i) {
            const QPoint centre = parts[i]->mapToGlobal(parts[i]->rect().center());
            const QColor seen =
                menu.screen()->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage().pixelColor(0, 0);
            if (!near(seen, colours[i]))
                wrong << QStringLiteral("part %1 shows %2").arg(i).arg(seen.name());
        }
        return wrong.join(QStringLiteral(", "));
    };
    QTRY_COMPARE_WITH_TIMEOUT(painted(), QString(), 10000);
    menu.hide();
}

int main(int argc, char** argv) {
    // As the browser runtime sets it on X11 before the first window.
    qputenv("QT_WIDGETS_RHI", "1");
    QApplication app(argc, argv);
    TestDkMapExposeFilterX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dkmapexposefilter_x11.moc"
