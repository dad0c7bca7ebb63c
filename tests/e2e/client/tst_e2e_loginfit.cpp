// The login window on a 1920 x 1080 screen of the test's own at Qt's scale factors 1, 1.5 and 2:
// each login page, the first time its type is clicked, lies wholly inside the window, its
// document wholly inside the page's view, its sign-in button on the screen inside the window;
// at full size wherever the window has room for it (1 and 1.5), zoomed out to the window's
// room where it has not (2: the window is 918 of the screen's 1080 pixels high).
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

namespace {

const QRect kScreen(0, 0, 1920, 1080);

// The largest window shown inside the login window: the page's host (the browser's own
// window and, while it turns, the spinner lie on it).
QRect pageWindow(quint32 login) {
    QRect largest;
    for (const auto& [id, place] : ZebE2eX11::viewableDescendants(login)) {
        Q_UNUSED(id);
        if (qint64(place.width()) * place.height() > qint64(largest.width()) * largest.height())
            largest = place;
    }
    return largest;
}

// The windows shown inside the login window that reach beyond it, for a failure's message.
QString outside(quint32 login, const QRect& window) {
    QStringList wrong;
    for (const auto& [id, place] : ZebE2eX11::viewableDescendants(login))
        if (!window.contains(place))
            wrong << QStringLiteral("%1 at %2,%3 %4x%5 in the window's %6x%7")
                         .arg(id)
                         .arg(place.x() - window.x())
                         .arg(place.y() - window.y())
                         .arg(place.width())
                         .arg(place.height())
                         .arg(window.width())
                         .arg(window.height());
    return wrong.join(QStringLiteral(", "));
}

// The type bar lies right above the pages (a line of one pixel between): 54 px high, 5 px
// side margins, four equal items: WeChat, DingTalk, QQ, phone; scaled by Qt.
QPoint typeCentre(const QRect& pages, double scale, int index) {
    const double inner = pages.width() - 10 * scale;
    return QPoint(pages.left() + int(5 * scale + (index + 0.5) * inner / 4), pages.top() - int(28 * scale));
}

// What the page says of its document, its view and its sign-in button (CSS pixels, and the
// device pixels of one of them).
QJsonObject measure(ZebCdpPage& page, const QString& button) {
    const QString script =
        QStringLiteral("(() => { const d = document.documentElement; const e = document.querySelector('%1');"
                       " const b = e ? e.getBoundingClientRect() : null;"
                       " return JSON.stringify({scrollWidth: d.scrollWidth, scrollHeight: d.scrollHeight,"
                       " width: innerWidth, height: innerHeight, ratio: devicePixelRatio,"
                       " button: b ? [b.left, b.top, b.right, b.bottom] : null}); })()")
            .arg(button);
    return QJsonDocument::fromJson(page.evaluate(script).toString().toUtf8()).object();
}

QString rowName() {
    return QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
}

} // namespace

class TestE2eLoginFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pageWhole_data();
    void pageWhole();

private:
    std::unique_ptr<ZebE2eFixture> m_fixture;
};

void TestE2eLoginFit::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
}

void TestE2eLoginFit::init() {
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
}

void TestE2eLoginFit::cleanup() {
    ZebE2eX11::saveScreenIfFailed(QStringLiteral("tst_e2e_loginfit"));
    m_fixture.reset();
}

void TestE2eLoginFit::pageWhole_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("fullSize");
    QTest::addColumn<int>("type");
    const char* const names[] = {"wechat", "dingtalk", "qq", "phone"};
    const struct {
        double scale;
        bool fullSize;
    } scales[] = {{1.0, true}, {1.5, true}, {2.0, false}};
    for (const auto& row : scales)
        for (int type = 0; type < 4; ++type)
            QTest::addRow("scale %g %s", row.scale, names[type]) << row.scale << row.fullSize << type;
}

void TestE2eLoginFit::pageWhole() {
    QFETCH(double, scale);
    QFETCH(bool, fullSize);
    QFETCH(int, type);
    auto client = m_fixture->client();
    client->setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    QVERIFY(client->start());
    const quint32 login = m_fixture->waitForLoginWindow(*client);
    QVERIFY2(login, qPrintable(m_fixture->error()));
    const QRect window = ZebE2eX11::geometry(login);
    QVERIFY2(kScreen.contains(window), qPrintable(ZebE2eX11::describe(login)));

    // The WeChat page comes with the window; it shows where the pages lie.
    QRect pages;
    QTRY_VERIFY_WITH_TIMEOUT((pages = pageWindow(login)).height() > 200, 30000);
    if (type != 0)
        QVERIFY(ZebE2eX11::clickAt(typeCentre(pages, scale, type)));
    ZebCdpPage page;
    QString why;
    QVERIFY2(ZebE2eFlows::openPage(ZebCdpEndpoint(client->debugPort()), ZebE2eFlows::loginPageAddress(type),
                                   page, 60000, &why),
             qPrintable(why));

    // Every window of the page lies inside the login window.
    QTRY_COMPARE_WITH_TIMEOUT(outside(login, window), QString(), 30000);
    const QRect view = pageWindow(login);
    const int fullWidth = type == 2 ? 594 : 574; // the QQ page's view is 20 px wider
    if (fullSize) {
        QCOMPARE(view.size(), QSize(qRound(fullWidth * scale), qRound(400 * scale)));
    } else {
        QVERIFY2(view.height() < qRound(400 * scale),
                 qPrintable(QStringLiteral("%1 high").arg(view.height())));
        // Not made smaller than the window's room asks: less than a hundredth of it is left.
        QVERIFY2(
            window.bottom() - view.bottom() < view.height() / 100 + 2 * scale,
            qPrintable(QStringLiteral("%1 px left below the page").arg(window.bottom() - view.bottom())));
    }

    // The document is whole in its view, at the zoom that makes it so (the engine's ratio of
    // device to CSS pixels is Qt's scale times the zoom), and the button that signs in lies
    // inside the page's view and the window on the screen.
    const QString button = type == 0 ? QStringLiteral("#scan") : QStringLiteral("#submit");
    QJsonObject seen;
    auto whole = [&] {
        seen = measure(page, button);
        const double ratio = seen.value(QLatin1String("ratio")).toDouble();
        const QJsonArray b = seen.value(QLatin1String("button")).toArray();
        if (b.size() != 4 || ratio <= 0)
            return false;
        const QRectF onScreen(QPointF(view.topLeft()) + QPointF(b[0].toDouble(), b[1].toDouble()) * ratio,
                              QPointF(view.topLeft()) + QPointF(b[2].toDouble(), b[3].toDouble()) * ratio);
        const bool zoomed = fullSize ? qAbs(ratio - scale) < 0.01 : ratio < scale;
        return zoomed &&
               seen.value(QLatin1String("scrollWidth")).toInt() <=
                   seen.value(QLatin1String("width")).toInt() &&
               seen.value(QLatin1String("scrollHeight")).toInt() <=
                   seen.value(QLatin1String("height")).toInt() &&
               QRectF(view).contains(onScreen) && QRectF(window).contains(onScreen);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(whole(), QJsonDocument(seen).toJson(QJsonDocument::Compact).constData(), 30000);

    // And it is drawn there: text on the page, once it is still.
    const QImage shown = ZebE2eX11::grabSettled(window, 30000);
    QVERIFY2(!shown.isNull(), "the window kept changing");
    const QString folder = qEnvironmentVariable("ZEB_E2E_SHOTS");
    if (!folder.isEmpty())
        shown.save(QDir(folder).filePath(QStringLiteral("login-") + rowName() + QStringLiteral(".png")));
    const QImage drawn = shown.copy(view.translated(-window.topLeft()));
    qint64 dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            dark += qGray(drawn.pixel(x, y)) < 140 ? 1 : 0;
    QVERIFY2(dark > qint64(drawn.width()) * drawn.height() / 500,
             qPrintable(QStringLiteral("%1 dark pixels on the page").arg(dark)));
    QVERIFY2(m_fixture->closeAndWait(*client), qPrintable(m_fixture->error()));
}

int main(int argc, char** argv) {
    const int onScreen = ZebE2eSession::runOnScreenOfItsOwn("1920x1080x24", argc, argv);
    if (onScreen >= 0)
        return onScreen;
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TestE2eLoginFit test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_loginfit.moc"
