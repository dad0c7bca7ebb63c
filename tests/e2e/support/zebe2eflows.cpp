#include "zebe2eflows.h"

#include "zebe2ex11.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

namespace ZebE2eFlows {

namespace {

QString quoted(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

bool fail(QString* why, const QString& text) {
    if (why)
        *why = text;
    return false;
}

bool mouse(ZebCdpPage& page, const QString& type, double x, double y) {
    const QJsonObject result =
        page.call(QStringLiteral("Input.dispatchMouseEvent"),
                  {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}});
    return !result.contains(QLatin1String("error"));
}

// The login window's content view, laid out at scale 1 (the test display has 96 dpi): a
// left panel of at least 391 px (stretch 20 of 53), the view (576 × 457: 574 wide and its
// 1 px frame; the 54 px type bar, a 1 px line, the 400 px page stack) centred in the right
// panel below the 44 px close bar.
QPoint loginViewTopLeft(const QRect& window) {
    const int left = qMax(391, window.width() * 20 / 53);
    const int right = window.width() - left;
    return window.topLeft() + QPoint(left + (right - 576) / 2, 44 + (window.height() - 44 - 457) / 2);
}

// The type bar: 5 px side margins and four equal items: WeChat, DingTalk, QQ, phone.
QPoint loginTypeCentre(const QRect& window, int index) {
    const double itemWidth = (574 - 10) / 4.0;
    return loginViewTopLeft(window) + QPoint(1 + 5 + int((index + 0.5) * itemWidth), 1 + 27);
}

} // namespace

bool showHomeTab(quint32 mainWindow) {
    // The strip at the top: the 44 px avatar area, then the home tab.
    return ZebE2eX11::clickAt(ZebE2eX11::geometry(mainWindow).topLeft() + QPoint(140, 24));
}

quint32 openUserMenu(quint32 mainWindow, qint64 pid, QString* why) {
    // The avatar at the strip's left end.
    if (!ZebE2eX11::clickAt(ZebE2eX11::geometry(mainWindow).topLeft() + QPoint(33, 22)))
        return fail(why, QStringLiteral("xdotool failed"));
    quint32 menu = 0;
    if (QTest::qWaitFor([&] { return (menu = ZebE2eX11::popupOfProcess(pid)) != 0; }, 30000))
        return menu;
    return fail(why, QStringLiteral("the user menu did not open"));
}

QString loginPageAddress(int index) {
    static const char* const addresses[] = {"/v1/qrcodelogin", "/v1/oauth/dingtalk", "/v1/oauth/qq",
                                            "/v1/accountlogin"};
    return index >= 0 && index < 4 ? QString::fromLatin1(addresses[index]) : QString();
}

QRect loginContentArea(const QRect& window) {
    return QRect(loginViewTopLeft(window) + QPoint(1, 1 + 54 + 1), QSize(574, 400));
}

bool clickLoginType(const QRect& window, int index, QString* why) {
    return ZebE2eX11::clickAt(loginTypeCentre(window, index)) || fail(why, QStringLiteral("xdotool failed"));
}

bool isHomePage(const ZebCdpTarget& target) {
    const QUrl url(target.url);
    return url.path() == QLatin1String("/") &&
           QUrlQuery(url).queryItemValue(QStringLiteral("from")) == "loft";
}

bool waitForLoaded(ZebCdpPage& page, int timeoutMs, QString* why) {
    if (page.waitFor(QStringLiteral("document.readyState === 'complete'"), timeoutMs))
        return true;
    return fail(why, QStringLiteral("the page did not finish loading"));
}

bool click(ZebCdpPage& page, const QString& selector, QString* why) {
    // The page may still be (re)loading: wait until the element is there and has a size.
    page.waitFor(QStringLiteral("(() => { const e = document.querySelector(%1);"
                                " return !!e && e.getBoundingClientRect().width > 0; })()")
                     .arg(quoted(selector)),
                 30000);
    QString error;

    const QJsonObject box =
        page.evaluate(QStringLiteral("(() => { const e = document.querySelector(%1);"
                                     " if (!e) return null; e.scrollIntoView({block: 'center'});"
                                     " const r = e.getBoundingClientRect();"
                                     " return {x: r.left + r.width / 2, y: r.top + r.height / 2,"
                                     " w: r.width}; })()")
                          .arg(quoted(selector)),
                      &error)
            .toObject();
    if (box.isEmpty() || box.value("w").toDouble() <= 0)
        return fail(why, QStringLiteral("no visible %1 %2").arg(selector, error));
    const double x = box.value("x").toDouble();
    const double y = box.value("y").toDouble();
    if (!mouse(page, "mouseMoved", x, y) || !mouse(page, "mousePressed", x, y) ||
        !mouse(page, "mouseReleased", x, y))
        return fail(why, QStringLiteral("the click on %1 was not delivered").arg(selector));
    return true;
}

bool type(ZebCdpPage& page, const QString& selector, const QString& text, QString* why) {
    // On a busy machine the text can arrive before the click has given the field the focus,
    // or the page can load once more and lose it: type again until the field reads it back.
    const QDeadlineTimer deadline(60000);
    do {
        if (!click(page, selector, why))
            return false;
        page.evaluate(QStringLiteral("(() => { const e = document.querySelector(%1);"
                                     " if (e) { e.focus(); e.value = ''; } })()")
                          .arg(quoted(selector)));
        const QJsonObject result = page.call(QStringLiteral("Input.insertText"), {{"text", text}});
        if (result.contains(QLatin1String("error")))
            return fail(why, QStringLiteral("typing into %1 failed").arg(selector));
        if (page.evaluate(QStringLiteral("document.querySelector(%1).value === %2")
                              .arg(quoted(selector), quoted(text)))
                .toBool())
            return true;
        QTest::qWait(200);
    } while (!deadline.hasExpired());
    return fail(why, QStringLiteral("%1 did not take the text").arg(selector));
}

bool openPage(const ZebCdpEndpoint& endpoint, const QString& urlPart, ZebCdpPage& page, int timeoutMs,
              QString* why) {
    ZebCdpTarget target;
    if (!endpoint.waitForPageUrl(urlPart, &target, timeoutMs))
        return fail(why, QStringLiteral("no page with %1 in its address").arg(urlPart));
    if (!page.open(target))
        return fail(why, QStringLiteral("cannot attach to %1").arg(target.url));
    return waitForLoaded(page, timeoutMs, why);
}

bool signInWithAccount(qint64 pid, const ZebCdpEndpoint& endpoint, const QString& account,
                       const QString& password, QString* why) {
    QList<quint32> windows;
    const QDeadlineTimer deadline(60000);
    while ((windows = ZebE2eX11::windowsOfProcess(pid)).isEmpty() && !deadline.hasExpired())
        QTest::qWait(100);
    if (windows.isEmpty())
        return fail(why, QStringLiteral("the client shows no window"));
    if (!clickLoginType(ZebE2eX11::geometry(windows.first()), 3, why))
        return false;
    ZebCdpPage page;
    if (!openPage(endpoint, QStringLiteral("/v1/accountlogin"), page, 60000, why))
        return false;
    // Both fields are checked once more right before the submit, since a page that loaded
    // again after the first field was typed would send an empty form.
    const QString filled = QStringLiteral("document.querySelector('#account').value === %1 &&"
                                          " document.querySelector('#password').value === %2")
                               .arg(quoted(account), quoted(password));
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!type(page, QStringLiteral("#account"), account, why) ||
            !type(page, QStringLiteral("#password"), password, why))
            return false;
        if (page.evaluate(filled).toBool())
            return click(page, QStringLiteral("#submit"), why);
    }
    return fail(why, QStringLiteral("the sign-in form kept losing its fields"));
}

bool clickDocument(const ZebCdpEndpoint& endpoint, const QString& name, QString* why) {
    ZebCdpTarget home;
    if (!endpoint.waitForPage(isHomePage, &home, 60000))
        return fail(why, QStringLiteral("no home page"));
    ZebCdpPage page;
    if (!page.open(home) || !waitForLoaded(page, 60000, why))
        return fail(why, QStringLiteral("cannot attach to the home page"));
    const QString selector = QStringLiteral("span[title=%1]").arg(quoted(name));
    if (!page.waitFor(QStringLiteral("!!document.querySelector(%1)").arg(quoted(selector)), 60000))
        return fail(why, QStringLiteral("the home page lists no %1").arg(name));
    return click(page, selector, why);
}

bool openDocument(const ZebCdpEndpoint& endpoint, const QString& name, ZebCdpTarget* document, QString* why) {
    QSet<QString> before;
    for (const ZebCdpTarget& t : endpoint.pages())
        before.insert(t.id);
    if (!clickDocument(endpoint, name, why))
        return false;
    const bool opened = endpoint.waitForPage(
        [&](const ZebCdpTarget& t) {
            return !before.contains(t.id) && QUrl(t.url).path().startsWith("/doc/");
        },
        document, 60000);
    return opened || fail(why, QStringLiteral("no document page opened for %1").arg(name));
}

bool typeIntoDialog(const QString& title, const QString& text, QString* why) {
    quint32 dialog = 0;
    if (!QTest::qWaitFor([&] { return (dialog = ZebE2eX11::windowTitled(title)) != 0; }, 60000))
        return fail(why, QStringLiteral("no dialog \"%1\"").arg(title));
    QTest::qWait(500); // the dialog lays itself out and takes the focus once shown
    if (!ZebE2eX11::activate(dialog) ||
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                      QStringLiteral("20"), text}) != 0 ||
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}) != 0)
        return fail(why, QStringLiteral("typing into the dialog failed"));
    if (!QTest::qWaitFor([&] { return ZebE2eX11::windowTitled(title) != dialog; }, 30000))
        return fail(why, QStringLiteral("the dialog \"%1\" stays open").arg(title));
    return true;
}

bool download(ZebCdpPage& home, const QString& name, const QString& folder, QString* why) {
    // The row's third button is "下载"; marked so that the click can find it.
    home.evaluate(QStringLiteral("Array.from(document.querySelectorAll('#rows tr')).find(r =>"
                                 " r.textContent.indexOf(%1) >= 0).querySelectorAll('button')[2]"
                                 ".setAttribute('data-e2e', 'download')")
                      .arg(quoted(name)));
    return click(home, QStringLiteral("[data-e2e=download]"), why) &&
           typeIntoDialog(QStringLiteral("下载到"), folder, why);
}

} // namespace ZebE2eFlows
