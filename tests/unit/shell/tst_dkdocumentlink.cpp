/*
 * Checks the rules that turn a link from outside into a document id, on strings alone, without a
 * window or a network. A link is either the program's own scheme or a document address on the
 * given drive origin; both lead to the same id, and what does not fit exactly gives an empty id
 * and a reason. The other tests go the opposite way, from id to address, check whether an address
 * shows a given document, and pick the link out of a command line.
 */
#include "dkdocumentlink.h"

#include <QtTest>

class TestDkDocumentLink : public QObject {
    Q_OBJECT
private slots:
    void fileIdOf_data();
    void fileIdOf();
    void documentUrl();
    void linkArgument_data();
    void linkArgument();
};

namespace {
// The origin that document addresses are measured against: scheme, host and port have to match it.
const QString kDrive = QStringLiteral("https://drive.example.com");
}

void TestDkDocumentLink::fileIdOf_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("id");
    QTest::newRow("scheme link") << "zebdocs://open?file=7"
                                 << "7";
    // Schemes do not depend on case, and a desktop may hand one over in capitals.
    QTest::newRow("scheme in capitals") << "ZEBDOCS://open?file=7"
                                        << "7";
    QTest::newRow("with a slash") << "zebdocs://open/?file=42"
                                  << "42";
    // Eighteen digits are the longest id taken. The row "id too long" has nineteen and is refused
    // by its length, though that number would still fit a signed 64-bit integer.
    QTest::newRow("longest id") << "zebdocs://open?file=123456789012345678"
                                << "123456789012345678";
    QTest::newRow("document address") << "https://drive.example.com/doc/31"
                                      << "31";
    QTest::newRow("address with its kind") << "https://drive.example.com/doc/31?icontype=word"
                                           << "31";
    // 443 is the default port of https, so this is the same origin; 8443 further down is not.
    QTest::newRow("address with default port") << "https://drive.example.com:443/doc/31"
                                               << "31";

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("garbage") << "not a link at all"
                             << "";
    QTest::newRow("other verb") << "zebdocs://delete?file=7"
                                << "";
    QTest::newRow("path after open") << "zebdocs://open/x?file=7"
                                     << "";
    QTest::newRow("no file") << "zebdocs://open"
                             << "";
    QTest::newRow("file empty") << "zebdocs://open?file="
                                << "";
    // The whole value must be digits: the leading 7 is not taken on its own.
    QTest::newRow("file not digits") << "zebdocs://open?file=7;rm"
                                     << "";
    QTest::newRow("negative") << "zebdocs://open?file=-7"
                              << "";
    QTest::newRow("id too long") << "zebdocs://open?file=1234567890123456789"
                                 << "";
    // Two values leave it open which one is meant, so neither is used.
    QTest::newRow("two files") << "zebdocs://open?file=1&file=2"
                               << "";
    // An item the program does not know refuses the link as a whole, rather than being skipped.
    QTest::newRow("another item") << "zebdocs://open?file=1&then=2"
                                  << "";
    // The value is judged after decoding: %37 is the character 7. In the next row %2F becomes a
    // slash, which is no digit.
    QTest::newRow("encoded digits stay digits") << "zebdocs://open?file=%37"
                                                << "7";
    QTest::newRow("encoded path trick") << "zebdocs://open?file=7%2F..%2F8"
                                        << "";
    QTest::newRow("user and port") << "zebdocs://u@open:9?file=7"
                                   << "";
    QTest::newRow("fragment") << "zebdocs://open?file=7#x"
                              << "";
    QTest::newRow("another site's document") << "https://evil.example.com/doc/31"
                                             << "";
    QTest::newRow("http instead of https") << "http://drive.example.com/doc/31"
                                           << "";
    QTest::newRow("another port") << "https://drive.example.com:8443/doc/31"
                                  << "";
    QTest::newRow("user in address") << "https://me@drive.example.com/doc/31"
                                     << "";
    QTest::newRow("not a document page") << "https://drive.example.com/usercenter/apps"
                                         << "";
    // The id must be the last part of the path, so 31 followed by a further part names no
    // document.
    QTest::newRow("document below a folder") << "https://drive.example.com/doc/31/x"
                                             << "";
    QTest::newRow("file scheme") << "file:///etc/passwd"
                                 << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    // The part before the filler has 22 characters, which puts the link that far over the limit.
    QTest::newRow("too long") << "zebdocs://open?file=7&" + QString(DkDocumentLink::kMaxLinkLength, 'a')
                              << "";
}

void TestDkDocumentLink::fileIdOf() {
    QFETCH(QString, link);
    QFETCH(QString, id);
    QString why;
    QCOMPARE(DkDocumentLink::fileIdOf(link, kDrive, &why), id);
    // A refusal always says why, and never repeats the link.
    QCOMPARE(why.isEmpty(), !id.isEmpty());
    // Left out for the empty link, because each string contains the empty string and the check
    // would fail.
    if (!link.isEmpty())
        QVERIFY2(!why.contains(link), qPrintable(why));
}

void TestDkDocumentLink::documentUrl() {
    const QString url = DkDocumentLink::documentUrl(kDrive, QStringLiteral("31"));
    QCOMPARE(url, QStringLiteral("https://drive.example.com/doc/31"));
    // The address built from an id must be recognised as that id's document.
    QVERIFY(DkDocumentLink::isDocumentUrl(url, kDrive, QStringLiteral("31")));
    // The home page opens documents with their kind in the query: the same document.
    QVERIFY(
        DkDocumentLink::isDocumentUrl(url + QStringLiteral("?icontype=pdf"), kDrive, QStringLiteral("31")));
    // Ids are compared whole: 3 is only the start of 31, and 31 only the start of 310.
    QVERIFY(!DkDocumentLink::isDocumentUrl(url, kDrive, QStringLiteral("3")));
    QVERIFY(!DkDocumentLink::isDocumentUrl(QStringLiteral("https://drive.example.com/doc/310"), kDrive,
                                           QStringLiteral("31")));
    QVERIFY(!DkDocumentLink::isDocumentUrl(QStringLiteral("https://other.example.com/doc/31"), kDrive,
                                           QStringLiteral("31")));
    // An empty id matches no document, so a caller without an id cannot hit a tab by chance.
    QVERIFY(!DkDocumentLink::isDocumentUrl(url, kDrive, QString()));
}

void TestDkDocumentLink::linkArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("link");
    // The first argument is the program's own name and is not looked at as a link.
    QTest::newRow("none") << QStringList{"zebdocs"} << "";
    QTest::newRow("only the cef folder") << QStringList{"zebdocs", "/cefPath=/opt/cef"} << "";
    QTest::newRow("a link") << QStringList{"zebdocs", "zebdocs://open?file=7"} << "zebdocs://open?file=7";
    // Arguments that start with a dash, and the cefPath one, are passed over; the first one left
    // is the link. Here that is the third after the program's name.
    QTest::newRow("after options") << QStringList{"zebdocs", "-reverse", "/cefPath=/x", "https://h/doc/1"}
                                   << "https://h/doc/1";
    QTest::newRow("a lone dash is a link") << QStringList{"zebdocs", "-"} << "-";
    // What follows --webEngineArgs is meant for the engine, so even a well-formed link there is
    // not opened.
    QTest::newRow("the engine's own arguments")
        << QStringList{"zebdocs", "--webEngineArgs", "zebdocs://open?file=7"} << "";
}

void TestDkDocumentLink::linkArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, link);
    QCOMPARE(DkDocumentLink::linkArgument(arguments), link);
}

// Runs without an application object, as the functions tested work on strings only.
QTEST_APPLESS_MAIN(TestDkDocumentLink)
#include "tst_dkdocumentlink.moc"
