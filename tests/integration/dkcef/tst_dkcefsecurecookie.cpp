// The session cookie of a service on https is Secure: the plain http origin of the same host
// gets the client's other cookie, never the session. The host is a name of its own, reached
// through the settings' proxy, which is the test's server (the engine counts loopback itself
// as trustworthy for Secure cookies, so the page cannot be on 127.0.0.1).
#include "dkcefloader.h"
#include "dksettings.h"
#include "icef.h"
#include "icefzebcloud.h"
#include "zebtesthttpserver.h"
#include "zebtestwebengine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class TstDkCefSecureCookie : public QObject {
    Q_OBJECT

private slots:
    void sessionCookieOnlyOverHttps();
};

void TstDkCefSecureCookie::sessionCookieOnlyOverHttps() {
    ZebTestHttpServer plain;
    QVERIFY(plain.start());
    const QByteArray page = "http://docs.zeb.example/plain";
    plain.routeHtml(page, "<html><head><title>plain</title></head><body></body></html>");
    QTemporaryDir folder;
    QFile ini(folder.filePath(QStringLiteral("zebdocs.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[service]\ndrive=https://docs.zeb.example\naccount=https://docs.zeb.example\n"
              "payment=https://docs.zeb.example\nwebHome=https://docs.zeb.example\n"
              "cookieUrl=https://docs.zeb.example/\nprobeUrl=https://docs.zeb.example/robots.txt\n"
              "[network]\nproxy=" +
              plain.url().toUtf8() + "\n");
    ini.close();
    qputenv("ZEBDOCS_CONFIG", ini.fileName().toUtf8());
    QCOMPARE(DkAllCommon::settingsProblem(), QString());

    DkCefLoader loader(QCoreApplication::applicationDirPath() + QStringLiteral("/DkCef"));
    QVERIFY(loader.cef());
    QCOMPARE(loader.init(), -1);
    loader.cef()->setSessionCookie(QStringLiteral("sid-secure"));
    QWidget host;
    host.resize(320, 240);
    host.show();
    std::shared_ptr<DkCef::ICefZEBCloud> cloud = loader.cef()->createBrowser();
    cloud->setWindowInfo(host.size(), host.winId());
    QVERIFY(cloud->loadUrl(QString::fromLatin1(page)));
    QTRY_COMPARE_WITH_TIMEOUT(plain.requestsFor(page).size(), 1, kZebEngineTimeoutMs);
    const QByteArray cookie = plain.requestsFor(page).first().headers.value("cookie");
    QVERIFY2(cookie.contains("zebua="), cookie.constData());
    QVERIFY2(!cookie.contains("zeb_sid"), cookie.constData());
    cloud.reset();
    loader.uninit();
}

ZEB_WEBENGINE_TEST_MAIN(TstDkCefSecureCookie)
#include "tst_dkcefsecurecookie.moc"
