#include "dkdisplayscale.h"
#include "dkfolders.h"
#include "dkimages.h"
#include "dktabkind.h"

#include <QPixmap>
#include <QResource>
#include <QtTest>

Q_DECLARE_METATYPE(DkTabKind)

class TestDkTabKind : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fromSuffix_data();
    void fromSuffix();
    void fromIconType_data();
    void fromIconType();
    void kindOf_data();
    void kindOf();
    void iconPath_data();
    void iconPath();
    void iconPathFallbacks();
    void documentKind_data();
    void documentKind();
};

void TestDkTabKind::initTestCase() {
    DkAllCommon::initRcc(QStringLiteral("1.5"));
}

void TestDkTabKind::fromSuffix_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<DkTabKind>("kind");

    const struct {
        DkTabKind kind;
        QStringList suffixes;
    } groups[] = {
        {TabWord, {"doc", "docx", "zeb", "zbt", "dotx", "dot", "rtf", "xml", "docm", "dotm", "zdoc"}},
        {TabTxt, {"txt", "log"}},
        {TabExcel,
         {"xls", "zc", "xlsx", "zct", "xlsm", "xlsb", "csv", "xlam", "xltx", "xltm", "xlt", "xla", "xlw",
          "odc", "uxdc", "dbf", "prn", "zxls"}},
        {TabPpt, {"ppt", "pptx", "pptm", "ppsx", "ppsm", "pps", "potx", "potm", "pot", "zpt", "zpss"}},
        {TabPom, {"pom"}},
        {TabPdf, {"pdf"}},
        {TabPof, {"pof"}},
        {TabPic, {"jpg", "png", "jpeg", "bmp", "svg", "gif"}},
        {TabH5, {"h5"}},
        {TabZip, {"zip", "rar", "7z", "tar", "iso", "cab", "gz", "z", "jar", "ace"}},
    };
    for (const auto& group : groups) {
        for (const QString& suffix : group.suffixes)
            QTest::newRow(qPrintable(suffix)) << suffix << group.kind;
    }

    QTest::newRow("upper case DOCX") << "DOCX" << TabUnknown;
    QTest::newRow("mixed case Pdf") << "Pdf" << TabUnknown;
    QTest::newRow("upper case Z") << "Z" << TabUnknown;
    QTest::newRow("empty") << "" << TabUnknown;
    QTest::newRow("null") << QString() << TabUnknown;
    QTest::newRow("leading blank") << " doc" << TabUnknown;
    QTest::newRow("with dot") << ".doc" << TabUnknown;
    QTest::newRow("unknown exe") << "exe" << TabUnknown;
    QTest::newRow("prefix of docx") << "docxx" << TabUnknown;
    QTest::newRow("icontype word is no suffix") << "word" << TabUnknown;
    QTest::newRow("note is no suffix") << "note" << TabUnknown;
}

void TestDkTabKind::fromSuffix() {
    QFETCH(QString, suffix);
    QFETCH(DkTabKind, kind);
    QCOMPARE(tabKindFromSuffix(suffix), kind);
}

void TestDkTabKind::fromIconType_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<DkTabKind>("kind");

    const QString base = QStringLiteral("https://drive.example.test/doc/42?");
    QTest::newRow("word") << base + "icontype=word" << TabWord;
    QTest::newRow("excel") << base + "icontype=excel" << TabExcel;
    QTest::newRow("ppt") << base + "icontype=ppt" << TabPpt;
    QTest::newRow("pom") << base + "icontype=pom" << TabPom;
    QTest::newRow("pof") << base + "icontype=pof" << TabPof;
    QTest::newRow("note") << base + "icontype=note" << TabNote;
    QTest::newRow("pic") << base + "icontype=pic" << TabPic;
    QTest::newRow("h5") << base + "icontype=h5" << TabH5;
    QTest::newRow("zip") << base + "icontype=zip" << TabZip;
    QTest::newRow("among other items") << base + "a=1&icontype=excel&b=2" << TabExcel;
    QTest::newRow("percent-encoded value") << base + "icontype=%77ord" << TabWord;

    QTest::newRow("no query") << "https://drive.example.test/doc/42" << TabHome;
    QTest::newRow("no icontype item") << base + "type=word" << TabHome;
    QTest::newRow("empty value") << base + "icontype=" << TabHome;
    QTest::newRow("item without value") << base + "icontype" << TabHome;
    QTest::newRow("capital W") << base + "icontype=Word" << TabHome;
    QTest::newRow("pdf has no icontype") << base + "icontype=pdf" << TabHome;
    QTest::newRow("txt has no icontype") << base + "icontype=txt" << TabHome;
    QTest::newRow("trailing blank") << base + "icontype=word%20" << TabHome;
    QTest::newRow("empty url") << "" << TabHome;
}

void TestDkTabKind::fromIconType() {
    QFETCH(QString, url);
    QFETCH(DkTabKind, kind);
    QCOMPARE(tabKindFromIconType(QUrl(url)), kind);
}

void TestDkTabKind::kindOf_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("url");
    QTest::addColumn<DkTabKind>("kind");

    const QString wordUrl = QStringLiteral("https://drive.example.test/d?icontype=word");
    const QString plainUrl = QStringLiteral("https://drive.example.test/d");
    QTest::newRow("report.docx") << "report.docx" << plainUrl << TabWord;
    QTest::newRow("report.DOCX") << "report.DOCX" << plainUrl << TabUnknown;
    QTest::newRow("Report.Docx") << "Report.Docx" << plainUrl << TabUnknown;
    QTest::newRow("only the last suffix counts") << "backup.tar.gz" << plainUrl << TabZip;
    QTest::newRow("no dot") << "README" << wordUrl << TabUnknown;
    QTest::newRow("ends in a dot") << "notes." << wordUrl << TabUnknown;
    QTest::newRow("file name wins over icontype") << "a.pdf" << wordUrl << TabPdf;
    QTest::newRow("folder with dot, file without") << "my.dir/plain" << wordUrl << TabUnknown;
    QTest::newRow("chinese name") << QStringLiteral("季度报告.xlsx") << plainUrl << TabExcel;
    QTest::newRow("empty name, icontype word") << "" << wordUrl << TabWord;
    QTest::newRow("null name, icontype note") << QString() << plainUrl + "?icontype=note" << TabNote;
    QTest::newRow("empty name, no icontype") << "" << plainUrl << TabHome;
    QTest::newRow("empty name, empty icontype") << "" << plainUrl + "?icontype=" << TabHome;
    QTest::newRow("empty name, icontype Word") << "" << plainUrl + "?icontype=Word" << TabHome;
    QTest::newRow("empty name, icontype pdf") << "" << plainUrl + "?icontype=pdf" << TabHome;
    QTest::newRow("empty name, garbage url") << ""
                                             << "::not a url %%" << TabHome;
}

void TestDkTabKind::kindOf() {
    QFETCH(QString, fileName);
    QFETCH(QString, url);
    QFETCH(DkTabKind, kind);
    QCOMPARE(tabKindOf(fileName, url), kind);
}

void TestDkTabKind::iconPath_data() {
    QTest::addColumn<DkTabKind>("kind");
    QTest::addColumn<QString>("image");

    QTest::newRow("home") << TabHome << "tab_home";
    QTest::newRow("excel") << TabExcel << "tab_excel";
    QTest::newRow("word") << TabWord << "tab_word";
    QTest::newRow("pdf") << TabPdf << "tab_pdf";
    QTest::newRow("ppt") << TabPpt << "tab_ppt";
    QTest::newRow("note") << TabNote << "tab_note";
    QTest::newRow("pom") << TabPom << "tab_pom";
    QTest::newRow("pof uses the mind map") << TabPof << "tab_mind";
    QTest::newRow("pic") << TabPic << "tab_pic";
    QTest::newRow("h5") << TabH5 << "tab_h5_pic";
    QTest::newRow("txt") << TabTxt << "tab_txt";
    QTest::newRow("zip") << TabZip << "tab_zip";
    QTest::newRow("unknown falls back to home") << TabUnknown << "tab_home";
}

void TestDkTabKind::iconPath() {
    QFETCH(DkTabKind, kind);
    QFETCH(QString, image);

    DkAllCommon::setScaleFactorOverride(1.0);
    QCOMPARE(tabIconPath(kind), ":dk_resource_image/1x/" + image);
    QVERIFY2(!QPixmap(tabIconPath(kind)).isNull(), qPrintable(tabIconPath(kind)));

    DkAllCommon::setScaleFactorOverride(2.0);
    QCOMPARE(tabIconPath(kind), ":dk_resource_image/2x/" + image);
    QVERIFY2(!QPixmap(tabIconPath(kind)).isNull(), qPrintable(tabIconPath(kind)));
    DkAllCommon::setScaleFactorOverride(0);
}

void TestDkTabKind::iconPathFallbacks() {
    DkAllCommon::setScaleFactorOverride(1.0);
    const QString home = tabIconPath(TabHome);
    QCOMPARE(tabIconPath(TabUnknown), home);
    QCOMPARE(tabIconPath(DkTabKind(13)), home);
    QCOMPARE(tabIconPath(DkTabKind(1000)), home);
    QCOMPARE(tabIconPath(DkTabKind(-1)), home);
    QVERIFY(!tabIconPath(TabPof).contains("pof"));
    DkAllCommon::setScaleFactorOverride(0);
}

void TestDkTabKind::documentKind_data() {
    QTest::addColumn<DkTabKind>("kind");
    QTest::addColumn<bool>("document");

    QTest::newRow("home") << TabHome << false;
    QTest::newRow("unknown") << TabUnknown << false;
    for (int k = TabExcel; k <= TabZip; ++k)
        QTest::newRow(qPrintable(QString("kind %1").arg(k))) << DkTabKind(k) << true;
}

void TestDkTabKind::documentKind() {
    QFETCH(DkTabKind, kind);
    QFETCH(bool, document);
    QCOMPARE(isDocumentKind(kind), document);
}

QTEST_MAIN(TestDkTabKind)
#include "tst_dktabkind.moc"
