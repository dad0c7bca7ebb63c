// What a user sees in the first minutes, on openbox alone (no compositor, where a translucent
// window's transparent pixels show black) and with a compositor: each login page the first
// time its type is clicked, and each menu of the main window the first time it opens.
#include "zebe2ecompositor.h"
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>
#include <memory>

namespace {

bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool moveTo(const QPoint& p) {
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

bool isBlack(QRgb c) {
    return qMax(qRed(c), qMax(qGreen(c), qBlue(c))) < 30;
}

// The logo panel's own blue (#1F69EB); the pages' buttons are a paler one.
bool isLogoBlue(QRgb c) {
    return qAbs(qRed(c) - 0x1F) < 6 && qAbs(qGreen(c) - 0x69) < 6 && qAbs(qBlue(c) - 0xEB) < 6;
}

double share(const QImage& image, bool (*test)(QRgb)) {
    if (image.isNull())
        return 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return double(count) / (qint64(image.width()) * image.height());
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            count += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 24;
        }
    return count;
}

// Where a test saves what it saw: ZEB_E2E_SHOTS, else (on a failure only) the temporary folder.
void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("ZEB_E2E_SHOTS");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QString rowName() {
    return QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
}

// The main window at scale 1: the home tab beside the avatar in the 44 px strip.
QPoint homeTabCentre(const QRect& mainWindow) {
    return mainWindow.topLeft() + QPoint(140, 24);
}

} // namespace

class TestE2eLooks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginPageFirstShown_data();
    void loginPageFirstShown();
    void menuFirstOpen_data();
    void menuFirstOpen();
    void expiryNotice_data();
    void expiryNotice();

private:
    /** Starts the compositor when the row asks for one. */
    bool startCompositorIf(bool wanted);
    /** A client signed in (with the compositor when composited), its main window and what it
     *  shows once still; null, the test failed, when it did not come so far. */
    std::unique_ptr<ZebE2eClient> signedIn(bool composited, quint32* main, QImage* shown);

    std::unique_ptr<ZebE2eFixture> m_fixture;
    std::unique_ptr<ZebE2eCompositor> m_compositor;
};

void TestE2eLooks::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
    QVERIFY2(!ZebE2eX11::compositing(), "the display is composited already");
}

void TestE2eLooks::init() {
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
}

void TestE2eLooks::cleanup() {
    if (QTest::currentTestFailed())
        ZebE2eX11::grab(QRect(0, 0, 1600, 1000))
            .save(QDir::tempPath() + QStringLiteral("/tst_e2e_looks-") + rowName() + QStringLiteral(".png"));
    m_fixture.reset();
    m_compositor.reset();
}

bool TestE2eLooks::startCompositorIf(bool wanted) {
    if (!wanted)
        return true;
    m_compositor = std::make_unique<ZebE2eCompositor>();
    if (m_compositor->start())
        return true;
    qWarning("%s", qPrintable(m_compositor->error()));
    return false;
}

std::unique_ptr<ZebE2eClient> TestE2eLooks::signedIn(bool composited, quint32* main, QImage* shown) {
    auto client = m_fixture->client();
    const auto failed = [](const QString& why) {
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        return nullptr;
    };
    if (!startCompositorIf(composited))
        return failed(QStringLiteral("no compositor"));
    if (!client->start() || !m_fixture->waitForLoginWindow(*client) || !(*main = m_fixture->signIn(*client)))
        return failed(QStringLiteral("no signed-in main window: ") + m_fixture->error());
    *shown = ZebE2eX11::grabSettled(ZebE2eX11::geometry(*main), 30000);
    if (shown->isNull())
        return failed(QStringLiteral("the main window kept changing"));
    return client;
}

void TestE2eLooks::loginPageFirstShown_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("composited");
    const char* const names[] = {"wechat", "dingtalk", "qq", "phone"};
    for (bool composited : {false, true})
        for (int type = 0; type < 4; ++type)
            QTest::addRow("%s %s", names[type], composited ? "composited" : "plain") << type << composited;
}

// WeChat is the page shown with the window; the others are made at their type's first click.
void TestE2eLooks::loginPageFirstShown() {
    QFETCH(int, type);
    QFETCH(bool, composited);
    QVERIFY(startCompositorIf(composited));
    auto client = m_fixture->client();
    QVERIFY(client->start());
    const quint32 login = m_fixture->waitForLoginWindow(*client);
    QVERIFY2(login, qPrintable(m_fixture->error()));
    const QRect window = ZebE2eX11::geometry(login);
    const QRect content = ZebE2eFlows::loginContentArea(window);
    QString why;
    if (type != 0)
        QVERIFY2(ZebE2eFlows::clickLoginType(window, type, &why), qPrintable(why));
    ZebCdpPage page;
    QVERIFY2(ZebE2eFlows::openPage(ZebCdpEndpoint(client->debugPort()), ZebE2eFlows::loginPageAddress(type),
                                   page, 60000, &why),
             qPrintable(why));

    // Every page-sized native window shown (the page's, its spinner while it turns) starts at
    // the content area's corner and fills its height; the QQ page is 20 px wider (its scroll
    // bar lies beyond the area's right edge).
    auto misplaced = [&] {
        QStringList wrong;
        int pages = 0;
        for (const auto& [id, place] : ZebE2eX11::viewableDescendants(login)) {
            if (place.width() < 300 || place.height() < 300)
                continue;
            ++pages;
            if (place.topLeft() != content.topLeft() || place.height() != content.height() ||
                place.width() < content.width())
                wrong << QStringLiteral("%1 at %2,%3 %4x%5")
                             .arg(id)
                             .arg(place.x() - window.x())
                             .arg(place.y() - window.y())
                             .arg(place.width())
                             .arg(place.height());
        }
        return pages == 0 ? QStringLiteral("no page window") : wrong.join(QStringLiteral(", "));
    };
    QTRY_COMPARE_WITH_TIMEOUT(misplaced(), QString(), 30000);
    // The page fits its area: no scroll bar.
    const QString overflow =
        page.evaluate(QStringLiteral("(() => { const d = document.documentElement;"
                                     " return d.scrollWidth > innerWidth || d.scrollHeight > innerHeight"
                                     " ? d.scrollWidth + 'x' + d.scrollHeight + ' in ' + innerWidth +"
                                     " 'x' + innerHeight : ''; })()"))
            .toString();
    QVERIFY2(overflow.isEmpty(), qPrintable(QStringLiteral("the page is ") + overflow));

    // The page is drawn in the content area (white, neither black nor the logo's blue), and the
    // logo panel is not covered.
    const QImage area = ZebE2eX11::grabSettled(content, 30000);
    QVERIFY2(!area.isNull(), "the content area kept changing");
    keep(area, QStringLiteral("login-") + rowName());
    QVERIFY2(share(area, isBlack) < 0.01, qPrintable(QStringLiteral("black: %1").arg(share(area, isBlack))));
    QVERIFY2(share(area, isLogoBlue) < 0.01,
             qPrintable(QStringLiteral("logo blue: %1").arg(share(area, isLogoBlue))));
    QVERIFY(share(area, [](QRgb c) { return qGray(c) > 240; }) > 0.5);
    const QImage logo = ZebE2eX11::grab(QRect(window.topLeft() + QPoint(10, 10), QSize(370, 420)));
    QVERIFY2(share(logo, isLogoBlue) > 0.4,
             qPrintable(QStringLiteral("the logo panel is covered (blue: %1)").arg(share(logo, isLogoBlue))));
}

void TestE2eLooks::menuFirstOpen_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<bool>("composited");
    for (bool composited : {false, true})
        for (const char* menu : {"user", "tab"})
            QTest::addRow("%s %s", menu, composited ? "composited" : "plain")
                << QString::fromLatin1(menu) << composited;
}

// The menu's area on first open (once it is still) is what it is after the pointer went over
// each of its items and left it; without a compositor nothing round it is black.
void TestE2eLooks::menuFirstOpen() {
    QFETCH(QString, menu);
    QFETCH(bool, composited);
    quint32 main = 0;
    QImage mainShown;
    const auto client = signedIn(composited, &main, &mainShown);
    QVERIFY(client);
    const QRect mainRect = ZebE2eX11::geometry(main);

    const bool user = menu == QLatin1String("user");
    quint32 popup = 0;
    QString why;
    if (user) {
        QVERIFY2((popup = ZebE2eFlows::openUserMenu(main, client->pid(), &why)) != 0, qPrintable(why));
    } else {
        QVERIFY(moveTo(homeTabCentre(mainRect)));
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("3")}));
        QTRY_VERIFY_WITH_TIMEOUT((popup = ZebE2eX11::popupOfProcess(client->pid())) != 0, 30000);
    }
    const QRect menuRect = ZebE2eX11::geometry(popup);
    // The menu with its shadow, as far as it lies over the main window.
    const QRect area = menuRect.adjusted(-8, -8, 8, 8).intersected(mainRect);
    const QImage first = ZebE2eX11::grabSettled(area, 20000);
    QVERIFY2(!first.isNull(), "the menu kept changing");

    for (int y = menuRect.top() + 6; y < menuRect.bottom(); y += 10)
        QVERIFY(moveTo(QPoint(menuRect.center().x(), y)));
    QVERIFY(moveTo(menuRect.bottomRight() + QPoint(60, 60))); // off the menu: no item highlighted
    const QImage hovered = ZebE2eX11::grabSettled(area, 20000);
    keep(first, QStringLiteral("menu-") + rowName() + QStringLiteral("-first"));
    keep(hovered, QStringLiteral("menu-") + rowName() + QStringLiteral("-hovered"));
    QVERIFY2(differingPixels(first, hovered) < area.width() * area.height() / 200,
             qPrintable(QStringLiteral("%1 pixels differ").arg(differingPixels(first, hovered))));
    QVERIFY2(share(first, isBlack) < 0.001,
             qPrintable(QStringLiteral("black: %1").arg(share(first, isBlack))));
    // Every item drawn: dark text in each band of the panel, top, middle and bottom.
    const QRect inner = menuRect.translated(-area.topLeft()).adjusted(2, 2, -2, -2);
    const int bands = user ? 3 : 1;
    for (int band = 0; band < bands; ++band) {
        const QImage part = first.copy(inner.x(), inner.y() + band * inner.height() / bands, inner.width(),
                                       inner.height() / bands);
        QVERIFY2(share(part, [](QRgb c) { return qGray(c) < 140; }) > 0.002,
                 qPrintable(QStringLiteral("band %1 of the menu has no text").arg(band)));
    }
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

void TestE2eLooks::expiryNotice_data() {
    QTest::addColumn<bool>("composited");
    QTest::newRow("plain") << false;
    QTest::newRow("composited") << true;
}

// The notice that the sign-in has ended lies over the whole main window: a white panel in the
// middle, the window dimmed around it (darker than it was, never black).
void TestE2eLooks::expiryNotice() {
    QFETCH(bool, composited);
    quint32 main = 0;
    QImage before;
    const auto client = signedIn(composited, &main, &before);
    QVERIFY(client);
    const QRect mainRect = ZebE2eX11::geometry(main);
    QVERIFY(m_fixture->expireSessions());
    // The user goes on working: the home page asks the service again and is refused.
    ZebCdpPage home;
    QString why;
    QVERIFY2(ZebE2eFlows::openPage(ZebCdpEndpoint(client->debugPort()), QStringLiteral("from=loft"), home,
                                   ZebE2eFixture::kTimeoutMs, &why),
             qPrintable(why));
    QVERIFY2(ZebE2eFlows::click(home, QStringLiteral("#crumbs a"), &why), qPrintable(why));
    auto notice = [&]() -> quint32 {
        for (quint32 window : ZebE2eX11::transientWindowsOfProcess(client->pid()))
            if (ZebE2eX11::mapState(window) == 2 && ZebE2eX11::geometry(window).size() == mainRect.size())
                return window;
        return 0;
    };
    quint32 dialog = 0;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = notice()) != 0, 60000);
    const QRect area = ZebE2eX11::geometry(dialog);
    const QImage shown = ZebE2eX11::grabSettled(area, 20000);
    QVERIFY2(!shown.isNull(), "the notice kept changing");
    keep(shown, QStringLiteral("expiry-") + rowName());
    // Its panel (450 x 361) in the middle is white; the band left of it is the window, dimmed.
    const QPoint centre(shown.width() / 2, shown.height() / 2);
    QVERIFY(qGray(shown.pixel(centre - QPoint(200, 150))) > 240);
    const QRect band(20, 60, shown.width() / 2 - 225 - 40, shown.height() - 120);
    const QImage dimmed = shown.copy(band);
    const QImage was = before.copy(band.translated(area.topLeft() - mainRect.topLeft()));
    QVERIFY2(share(dimmed, isBlack) < 0.01,
             qPrintable(QStringLiteral("black: %1").arg(share(dimmed, isBlack))));
    auto mean = [](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qGray(image.pixel(x, y));
        return double(sum) / (qint64(image.width()) * image.height());
    };
    QVERIFY2(mean(dimmed) < mean(was) - 40,
             qPrintable(QStringLiteral("grey %1 over %2").arg(mean(dimmed)).arg(mean(was))));
}

int main(int argc, char** argv) {
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TestE2eLooks test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_looks.moc"
