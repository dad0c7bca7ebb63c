/*
 * Checks how a download gets its file name, either from a document title or from the address of an
 * image. The title and image cases are tables of input and expected name, while a separate test
 * covers the length limit, where a cut could split a character. Both functions fall back to a
 * fixed name when nothing usable remains.
 */
#include "dkpdffilename.h"

#include <QtTest>

class TstDkPdfFileName : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void longTitlesAreCutWithinTheLimit();
    void imageNames_data();
    void imageNames();
};

void TstDkPdfFileName::names_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("Quarterly report") << QStringLiteral("Quarterly report.pdf");
    QTest::newRow("chinese") << QStringLiteral("季度报告") << QStringLiteral("季度报告.pdf");
    // Each slash becomes an underscore while the dots stay, so the result is one file name and no
    // longer a path.
    QTest::newRow("separators") << QStringLiteral("../etc/passwd") << QStringLiteral(".._etc_passwd.pdf");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a_b.pdf");
    // Control characters, 0x7f among them, are removed and not replaced.
    QTest::newRow("control characters") << QStringLiteral("a\nb\tc\x7f") << QStringLiteral("abc.pdf");
    QTest::newRow("spaces around") << QStringLiteral("  notes  ") << QStringLiteral("notes.pdf");
    // The existing ending is recognised in either case and not doubled; it comes out in lower
    // case.
    QTest::newRow("already a pdf") << QStringLiteral("scan.PDF") << QStringLiteral("scan.pdf");
    QTest::newRow("empty") << QString() << QStringLiteral("document.pdf");
    QTest::newRow("only a dot") << QStringLiteral(".") << QStringLiteral("document.pdf");
    QTest::newRow("two dots") << QStringLiteral("..") << QStringLiteral("document.pdf");
    QTest::newRow("only control characters") << QStringLiteral("\r\n") << QStringLiteral("document.pdf");
}

void TstDkPdfFileName::names() {
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(DkPdfFileName::forTitle(title), name);
}

void TstDkPdfFileName::longTitlesAreCutWithinTheLimit() {
    // Characters of four UTF-8 bytes (two UTF-16 units): a cut never splits one.
    const QString title = QString(200, QLatin1Char('x')) + QString::fromUtf8("😀").repeated(30);
    const QString name = DkPdfFileName::forTitle(title);
    QVERIFY(name.endsWith(QLatin1String(".pdf")));
    // The title takes 200 + 30 * 4 = 320 bytes. The limit is 240 bytes before the ending, which
    // leaves room for all 200 letters and ten of the emoji.
    QVERIFY(name.toUtf8().size() <= 240 + 4);
    // Guards against a cut that throws away far more than it has to.
    QVERIFY(name.toUtf8().size() > 230);
    QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no broken surrogate pair
    QVERIFY(!name.chopped(4).back().isHighSurrogate());
}

void TstDkPdfFileName::imageNames_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("https://drive.example/img/pic.png")
                           << QStringLiteral("pic.png");
    QTest::newRow("query left out") << QStringLiteral("https://x.example/a/b.jpg?size=2")
                                    << QStringLiteral("b.jpg");
    QTest::newRow("encoded") << QStringLiteral("https://x.example/%E5%9B%BE.png") << QStringLiteral("图.png");
    // The path is decoded before the last part is taken: a%2Fb.png becomes a/b.png, which leaves
    // b.png.
    QTest::newRow("encoded separator: what follows it")
        << QStringLiteral("https://x.example/a%2Fb.png") << QStringLiteral("b.png");
    QTest::newRow("no file name") << QStringLiteral("https://x.example/") << QStringLiteral("image");
    QTest::newRow("dots") << QStringLiteral("https://x.example/a/..") << QStringLiteral("image");
}

void TstDkPdfFileName::imageNames() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(DkPdfFileName::forImageUrl(QUrl(url)), name);
}

QTEST_APPLESS_MAIN(TstDkPdfFileName)
#include "tst_dkpdffilename.moc"
