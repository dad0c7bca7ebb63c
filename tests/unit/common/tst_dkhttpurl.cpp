/*
 * Checks which URLs isHttpUrl accepts as web addresses. One table feeds it plain text and the
 * other feeds it QUrl objects that are already parsed, so both overloads are covered. Text is held
 * to a strict reading, while a parsed URL is judged by its present content. In both cases an http
 * or https scheme and a host are needed.
 */
#include "dkhttpurl.h"

#include <QTest>

class TestDkHttpUrl : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void parsedUrl_data();
    void parsedUrl();
};

void TestDkHttpUrl::text_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("http");

    QTest::newRow("https") << "https://www.example.com/terms" << true;
    QTest::newRow("http with port and query") << "http://127.0.0.1:8080/help?x=1" << true;
    QTest::newRow("host only") << "https://pay.zebdocs.com" << true;
    // The scheme is compared without regard to case.
    QTest::newRow("upper-case scheme") << "HTTPS://pay.zebdocs.com/" << true;
    QTest::newRow("mixed-case scheme") << "Http://pay.zebdocs.com/x" << true;
    QTest::newRow("IPv6 host") << "http://[::1]:9000/" << true;
    // User information does not count against a URL; the host after the @ is what is needed.
    QTest::newRow("user information is still http") << "https://u:p@example.com/" << true;
    QTest::newRow("host with a trailing dot") << "https://zebdocs.com./" << true;
    // %25 is the encoded percent sign that introduces the zone of a link-local address.
    QTest::newRow("IPv6 host with a zone") << "http://[fe80::1%25eth0]/" << true;
    QTest::newRow("empty user information") << "https://@example.com/" << true;
    // A colon with no number after it is accepted as no port given, unlike the port rows below
    // that are refused.
    QTest::newRow("empty port") << "https://example.com:/" << true;
    // A trailing dot on the host is accepted above, but an empty label at the start or in the
    // middle is not.
    QTest::newRow("host with a leading dot") << "https://.zebdocs.com/" << false;
    QTest::newRow("host of a dot") << "https://./" << false;
    QTest::newRow("empty label") << "https://zebdocs..com/" << false;
    QTest::newRow("IPv6 host without brackets") << "http://::1/" << false;
    QTest::newRow("malformed IPv6 host") << "http://[1::2::3]/" << false;
    // 65535 is the highest port, so this is the first value out of range.
    QTest::newRow("port out of range") << "https://example.com:65536/" << false;
    QTest::newRow("port that is no number") << "https://example.com:abc/" << false;
    // The right scheme is not enough: in this row and the next two there is no host.
    QTest::newRow("http: without host") << "http:" << false;
    QTest::newRow("http: and a path") << "http:example.com/x" << false;
    QTest::newRow("empty authority") << "https:///x" << false;
    QTest::newRow("no scheme") << "//example.com/x" << false;
    QTest::newRow("relative") << "/vcl_svr/static/zebpay" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    // This one does have a host, so it is the scheme alone that rules it out.
    QTest::newRow("javascript with slashes") << "javascript://example.com/%0aalert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("file with host") << "file://example.com/etc/passwd" << false;
    QTest::newRow("custom scheme") << "zebdocs://open" << false;
    QTest::newRow("ftp") << "ftp://example.com/a" << false;
    QTest::newRow("look-alike scheme") << "httpx://example.com/" << false;
    QTest::newRow("space in the host") << "https://exa mple.com/" << false;
    // Refused as text, yet accepted in parsedUrl_data once QUrl has turned the space into %20.
    QTest::newRow("space in the path") << "https://example.com/a b" << false;
    // The text is not trimmed before it is judged.
    QTest::newRow("leading space") << " https://example.com/" << false;
    QTest::newRow("space only") << " " << false;
    QTest::newRow("empty") << "" << false;
}

void TestDkHttpUrl::text() {
    QFETCH(QString, url);
    QFETCH(bool, http);
    QCOMPARE(DkAllCommon::isHttpUrl(url), http);
}

// A URL the caller parsed leniently is judged as it came out: the parse mended the spaces.
void TestDkHttpUrl::parsedUrl_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("http");

    QTest::newRow("tolerant parse of a space in the path")
        << QUrl(QStringLiteral("https://example.com/a b")) << true;
    // fromUserInput adds the missing http scheme, so the bare host name passes.
    QTest::newRow("built from parts") << QUrl::fromUserInput(QStringLiteral("example.com")) << true;
    QTest::newRow("local file") << QUrl::fromLocalFile(QStringLiteral("/etc/passwd")) << false;
    QTest::newRow("default") << QUrl() << false;
}

void TestDkHttpUrl::parsedUrl() {
    // The fetched type picks the overload: QUrl here, QString in text().
    QFETCH(QUrl, url);
    QFETCH(bool, http);
    QCOMPARE(DkAllCommon::isHttpUrl(url), http);
}

QTEST_GUILESS_MAIN(TestDkHttpUrl)
#include "tst_dkhttpurl.moc"
