#include "dkclientidentity.h"
#include "dkdisplayscale.h"
#include "dkfolders.h"
#include "dkimages.h"

#include <QApplication>
#include <QMovie>
#include <QTemporaryDir>
#include <QTest>

using namespace DkAllCommon;

class TstDkImages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { setScaleFactorOverride(0); }
    void paths_data();
    void paths();
    void everyNamedImageLoads_data();
    void everyNamedImageLoads();

private:
    QTemporaryDir m_root;
};

void TstDkImages::initTestCase() {
    setRootFolder(m_root.path() + QStringLiteral("/ZEBDocs"));
    initRcc(QString::fromLatin1(getClientVersion()));
}

void TstDkImages::paths_data() {
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QString>("embedded");
    QTest::addColumn<QString>("outer");
    QTest::newRow("96 dpi") << 1.0 << ":dk_image_res/1x/close"
                            << ":dk_resource_image/1x/tab_word";
    QTest::newRow("144 dpi") << 1.5 << ":dk_image_res/1x/close"
                             << ":dk_resource_image/1x/tab_word";
    QTest::newRow("192 dpi") << 2.0 << ":dk_image_res/2x/close"
                             << ":dk_resource_image/2x/tab_word";
}

void TstDkImages::paths() {
    QFETCH(qreal, factor);
    setScaleFactorOverride(factor);
    QTEST(getImageResPath(QStringLiteral("close")), "embedded");
    QTEST(getOuterImagePath(QStringLiteral("tab_word")), "outer");
}

void TstDkImages::everyNamedImageLoads_data() {
    QTest::addColumn<bool>("outerCollection");
    QTest::addColumn<QString>("name");
    const char* embedded[] = {"tab_close",     "load_error", "close",          "cloud",
                              "head_warn_tip", "back",       "head_error_tip", "normalize",
                              "default_photo", "maximize",   "minimize",       "dk_tiny_loading.gif",
                              "dk_loading.gif"};
    const char* outer[] = {"login_type_wechat",
                           "login_type_wechat_selected",
                           "login_type_ding",
                           "login_type_ding_selected",
                           "login_type_qq",
                           "login_type_qq_selected",
                           "login_type_phone",
                           "login_type_phone_selected",
                           "login_logo_background",
                           "dk_loading_fail",
                           "dk_loading_new.gif",
                           "dk_tiny_loading_new.gif",
                           "tab_home",
                           "tab_excel",
                           "tab_word",
                           "tab_pdf",
                           "tab_ppt",
                           "tab_note",
                           "tab_pom",
                           "tab_mind",
                           "tab_pic",
                           "tab_h5_pic",
                           "tab_txt",
                           "tab_zip"};
    for (const char* name : embedded)
        QTest::newRow(name) << false << QString::fromLatin1(name);
    for (const char* name : outer)
        QTest::newRow(name) << true << QString::fromLatin1(name);
}

void TstDkImages::everyNamedImageLoads() {
    QFETCH(bool, outerCollection);
    QFETCH(QString, name);
    QSize single;
    for (qreal factor : {1.0, 2.0}) {
        setScaleFactorOverride(factor);
        const QString path = outerCollection ? getOuterImagePath(name) : getImageResPath(name);
        QSize size;
        if (name.endsWith(QLatin1String(".gif"))) {
            QMovie movie(path);
            QVERIFY2(movie.isValid(), qPrintable(path));
            QVERIFY2(movie.frameCount() > 1, qPrintable(path));
            QVERIFY(movie.jumpToFrame(0));
            size = movie.currentImage().size();
        } else {
            const QPixmap pixmap = outerCollection ? outerImagePixmap(name) : imagePixmap(name);
            QVERIFY2(!pixmap.isNull(), qPrintable(path));
            size = pixmap.size();
            if (!outerCollection)
                QVERIFY(!imageIcon(name).isNull());
        }
        if (factor == 1.0)
            single = size;
        else
            QCOMPARE(size, single * 2); // the double-scale variant is drawn at twice the size
    }
}

QTEST_MAIN(TstDkImages)
#include "tst_dkimages.moc"
