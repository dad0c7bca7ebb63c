#include "dkcefloader.h"
#include "icef.h"
#include "icefzebcloud.h"
#include "zebtesthttpserver.h"
#include "zebtestwebengine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// The application's own binder with the real library: factory, start, a page, stop.
class TstDkCefWithLoader : public QObject {
    Q_OBJECT

public:
    QString title;

public slots:
    void receBrowserTitleChange(const QString& t) { title = t; }

private slots:
    void startsShowsAPageAndStops();
};

void TstDkCefWithLoader::startsShowsAPageAndStops() {
    ZebTestHttpServer server;
    QVERIFY(server.start());
    server.routeHtml("/", "<html><head><title>loaded by the loader</title></head><body></body></html>");

    DkCefLoader loader(QCoreApplication::applicationDirPath() + QStringLiteral("/DkCef"));
    QVERIFY(loader.cef());
    QCOMPARE(loader.init(), -1);

    QWidget host;
    host.resize(320, 240);
    host.show();
    std::shared_ptr<DkCef::ICefZEBCloud> cloud = loader.cef()->createBrowser();
    cloud->connectReceiver(this);
    cloud->setWindowInfo(host.size(), host.winId());
    QVERIFY(cloud->loadUrl(server.url(QStringLiteral("/"))));
    QTRY_COMPARE_WITH_TIMEOUT(title, QStringLiteral("loaded by the loader"), kZebEngineTimeoutMs);
    cloud.reset();
    loader.uninit();
}

ZEB_WEBENGINE_TEST_MAIN(TstDkCefWithLoader)
#include "tst_dkcefwithloader.moc"
