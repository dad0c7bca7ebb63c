// Pure mappings of the runtime: keys, navigation types, cookies.

#include "cefcookiemanagerimpl.h"
#include "cefkeymap.h"
#include "ceftransition.h"

#include <QKeyEvent>
#include <QUrl>
#include <QtTest>

class TestCefMappings : public QObject {
    Q_OBJECT

private slots:
    void windowsKeyCodes_data();
    void windowsKeyCodes();
    void keyEventCarriesModifiers();
    void transitions_data();
    void transitions();
    void cookieConversion_data();
    void cookieConversion();
    void cookieAppliesTo_data();
    void cookieAppliesTo();
};

void TestCefMappings::windowsKeyCodes_data() {
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<int>("vk");

    QTest::newRow("F5") << int(Qt::Key_F5) << false << 0x74;
    QTest::newRow("F12") << int(Qt::Key_F12) << false << 0x7B;
    QTest::newRow("W") << int(Qt::Key_W) << false << 0x57;
    QTest::newRow("R") << int(Qt::Key_R) << false << 0x52;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << false << 0x09;
    QTest::newRow("Backtab (Shift+Tab) is Tab") << int(Qt::Key_Backtab) << false << 0x09;
    QTest::newRow("digit row 5") << int(Qt::Key_5) << false << 0x35;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << true << 0x65;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << true << 0x6B;
    QTest::newRow("Enter and Return") << int(Qt::Key_Enter) << false << 0x0D;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false << 0x1B;
    QTest::newRow("Control") << int(Qt::Key_Control) << false << 0x11;
    QTest::newRow("unknown key") << int(Qt::Key_Launch0) << false << 0;
}

void TestCefMappings::windowsKeyCodes() {
    QFETCH(int, qtKey);
    QFETCH(bool, keypad);
    QFETCH(int, vk);
    QCOMPARE(cefkeymap::windowsKeyCode(qtKey, keypad), vk);
}

void TestCefMappings::keyEventCarriesModifiers() {
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    const CefKeyEvent event = cefkeymap::keyEvent(release, KEYEVENT_KEYUP);
    QCOMPARE(event.type, KEYEVENT_KEYUP);
    QCOMPARE(event.windows_key_code, 0x09);
    QCOMPARE(event.modifiers, uint32(EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN));
    QCOMPARE(event.is_system_key, 0);
}

void TestCefMappings::transitions_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("isMain");
    QTest::addColumn<bool>("serverRedirect");
    QTest::addColumn<uint>("expected");

    QTest::newRow("link") << int(QWebEnginePage::NavigationTypeLinkClicked) << true << false << uint(TT_LINK);
    QTest::newRow("link in a subframe")
        << int(QWebEnginePage::NavigationTypeLinkClicked) << false << false << uint(TT_MANUAL_SUBFRAME);
    QTest::newRow("typed") << int(QWebEnginePage::NavigationTypeTyped) << true << false << uint(TT_EXPLICIT);
    QTest::newRow("form") << int(QWebEnginePage::NavigationTypeFormSubmitted) << true << false
                          << uint(TT_FORM_SUBMIT);
    QTest::newRow("reload") << int(QWebEnginePage::NavigationTypeReload) << true << false << uint(TT_RELOAD);
    QTest::newRow("back/forward") << int(QWebEnginePage::NavigationTypeBackForward) << true << false
                                  << uint(TT_EXPLICIT | TT_FORWARD_BACK_FLAG);
    QTest::newRow("client redirect") << int(QWebEnginePage::NavigationTypeRedirect) << true << false
                                     << uint(TT_LINK | TT_CLIENT_REDIRECT_FLAG);
    QTest::newRow("server redirect of a typed load") << int(QWebEnginePage::NavigationTypeRedirect) << true
                                                     << true << uint(TT_EXPLICIT | TT_SERVER_REDIRECT_FLAG);
    QTest::newRow("other in a subframe")
        << int(QWebEnginePage::NavigationTypeOther) << false << false << uint(TT_AUTO_SUBFRAME);
}

void TestCefMappings::transitions() {
    QFETCH(int, type);
    QFETCH(bool, isMain);
    QFETCH(bool, serverRedirect);
    QFETCH(uint, expected);
    const uint t = ceftransition::fromNavigation(static_cast<QWebEnginePage::NavigationType>(type), isMain,
                                                 serverRedirect, TT_EXPLICIT);
    QCOMPARE(QString::number(t, 16), QString::number(expected, 16));
}

void TestCefMappings::cookieConversion_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("hasExpires");
    QTest::addColumn<qint64>("expires"); // 0: the all-zero time
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("session");
    QTest::addColumn<QString>("cookieDomain");

    QTest::newRow("all-zero expiry makes a session cookie")
        << "https://drive.example.com/"
        << "zebua"
        << ".example.com" << true << qint64(0) << true << true << ".example.com";
    QTest::newRow("real expiry persists") << "https://drive.example.com/"
                                          << "zeb_sid"
                                          << "" << true << qint64(1893456000) << true << false << "";
    QTest::newRow("domain that does not cover the host")
        << "https://drive.example.com/"
        << "x"
        << ".other.example" << false << qint64(0) << false << false << "";
    QTest::newRow("empty name") << "https://drive.example.com/"
                                << ""
                                << "" << false << qint64(0) << false << false << "";
    QTest::newRow("name with a separator") << "https://drive.example.com/"
                                           << "a;b"
                                           << "" << false << qint64(0) << false << false << "";
    QTest::newRow("not a web URL") << "ftp://drive.example.com/"
                                   << "x"
                                   << "" << false << qint64(0) << false << false << "";
    QTest::newRow("dotted host names the domain")
        << "https://.example.com/"
        << "zeb_sid"
        << "" << true << qint64(0) << true << true << ".example.com";
    QTest::newRow("no URL") << ""
                            << "x"
                            << "" << false << qint64(0) << false << false << "";
}

void TestCefMappings::cookieConversion() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, domain);
    QFETCH(bool, hasExpires);
    QFETCH(qint64, expires);
    QFETCH(bool, accepted);
    QFETCH(bool, session);
    QFETCH(QString, cookieDomain);
    CefCookie cookie;
    cookie.name.str = name.toStdU16String();
    cookie.value.str = QStringLiteral("v").toStdU16String();
    cookie.domain.str = domain.toStdU16String();
    cookie.httponly = 1;
    cookie.has_expires = hasExpires ? 1 : 0;
    if (expires)
        cookie.expires.SetTimeT(expires);
    QNetworkCookie out;
    QUrl origin;
    QCOMPARE(CefCookieManagerImpl::toNetworkCookie(url, cookie, out, origin), accepted);
    if (!accepted)
        return;
    QCOMPARE(QString::fromUtf8(out.name()), name);
    QCOMPARE(out.isSessionCookie(), session);
    QCOMPARE(out.domain(), cookieDomain);
    QCOMPARE(origin.host().startsWith('.'), false);
    QVERIFY(out.isHttpOnly());
    QCOMPARE(out.path(), QStringLiteral("/"));
    const CefCookie back = CefCookieManagerImpl::fromNetworkCookie(out);
    QCOMPARE(back.has_expires, session ? 0 : 1);
    if (!session)
        QCOMPARE(qint64(back.expires.GetTimeT()), expires);
}

void TestCefMappings::cookieAppliesTo_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("applies");

    QTest::newRow("dotted domain covers sub-domain") << ".example.com"
                                                     << "/" << false << "http://a.example.com/x" << true;
    QTest::newRow("dotted domain covers itself") << ".example.com"
                                                 << "/" << false << "http://example.com/" << true;
    QTest::newRow("host-only is exact") << "example.com"
                                        << "/" << false << "http://a.example.com/" << false;
    QTest::newRow("suffix is not a sub-domain") << ".example.com"
                                                << "/" << false << "http://badexample.com/" << false;
    QTest::newRow("path prefix at a segment") << "example.com"
                                              << "/docs" << false << "http://example.com/docs/a" << true;
    QTest::newRow("path prefix inside a segment") << "example.com"
                                                  << "/docs" << false << "http://example.com/docsx" << false;
    QTest::newRow("secure on http") << "example.com"
                                    << "/" << true << "http://example.com/" << false;
    QTest::newRow("secure on https") << "example.com"
                                     << "/" << true << "https://example.com/" << true;
}

void TestCefMappings::cookieAppliesTo() {
    QFETCH(QString, domain);
    QFETCH(QString, path);
    QFETCH(bool, secure);
    QFETCH(QString, url);
    QFETCH(bool, applies);
    QNetworkCookie cookie("n", "v");
    cookie.setDomain(domain);
    cookie.setPath(path);
    cookie.setSecure(secure);
    QCOMPARE(CefCookieManagerImpl::appliesTo(cookie, QUrl(url)), applies);
}

QTEST_GUILESS_MAIN(TestCefMappings)
#include "tst_cefmappings.moc"
