// DkQNetCache and DkQNetCacheExt loading the service's pictures through a counting relay.

#include "dkqnetcache.h"
#include "dkqnetcacheext.h"
#include "dkqnetcacheextradata.h"
#include "dktestservice.h"
#include "zebtestrelay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <atomic>

using namespace DkCore;

namespace {

/** Counts done calls and notes whether each came on the GUI thread. */
struct DoneCounter {
    int calls = 0;
    bool offGuiThread = false;
    std::function<void()> func() {
        return [this] {
            ++calls;
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offGuiThread = true;
        };
    }
};

QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZEBDocs/netcache");
}

} // namespace

class TestDkQNetCache final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void missThenHit();
    void concurrentLoadsShareOneDownload();
    void keyNamesTheEntry();
    void failures_data();
    void failures();
    void secondLoadReplacesFirst();
    void destroyedCacheIsNotCalled();
    void extraWorkRunsOffGuiThread();

private:
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_relay->port()).arg(path);
    }
    QByteArray direct(const QString& path) const;

    DkTestService m_service;
    std::unique_ptr<ZebTestRelay> m_relay;
};

void TestDkQNetCache::initTestCase() {
    QString why;
    QVERIFY2(m_service.start(why), qPrintable(why));
    m_relay = std::make_unique<ZebTestRelay>(m_service.port());
    QVERIFY(m_relay->listen());
}

QByteArray TestDkQNetCache::direct(const QString& path) const {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(m_service.origin() + path)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        done.wait(20000);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

void TestDkQNetCache::missThenHit() {
    const QString path = QStringLiteral("/api/v1/avatars/1.png");
    DoneCounter first;
    DkQNetCache miss;
    miss.setDoneFunc(first.func());
    const int before = m_relay->requests();
    miss.load(url(path), QString());
    QTRY_COMPARE_WITH_TIMEOUT(first.calls, 1, 20000);
    QVERIFY(!first.offGuiThread);
    const DkQNetCacheInfo info = miss.getCacheInfo();
    QVERIFY(info.success);
    QCOMPARE(info.url, url(path));
    QVERIFY(info.localPath.startsWith(cacheFolder()));
    QCOMPARE(fileContent(info.localPath), direct(path));
    QCOMPARE(m_relay->requests(), before + 1);

    DoneCounter second;
    DkQNetCache hit;
    hit.setDoneFunc(second.func());
    hit.load(url(path), QString());
    QCOMPARE(second.calls, 0); // never called back from inside load()
    QTRY_COMPARE_WITH_TIMEOUT(second.calls, 1, 20000);
    QCOMPARE(hit.getCacheInfo().localPath, info.localPath);
    QVERIFY(hit.getCacheInfo().success);
    QCOMPARE(m_relay->requests(), before + 1); // served from the cache folder
}

void TestDkQNetCache::concurrentLoadsShareOneDownload() {
    const QString target = url(QStringLiteral("/api/v1/avatars/2.png"));
    m_relay->setBudget(0); // hold the answer until both asked
    DoneCounter a, b;
    DkQNetCache first, second;
    first.setDoneFunc(a.func());
    second.setDoneFunc(b.func());
    const int before = m_relay->requests();
    first.load(target, QString());
    second.load(target, QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_relay->requests(), before + 1, 20000);
    m_relay->setBudget(-1);
    QTRY_VERIFY_WITH_TIMEOUT(a.calls == 1 && b.calls == 1, 20000);
    QVERIFY(first.getCacheInfo().success && second.getCacheInfo().success);
    QCOMPARE(first.getCacheInfo().localPath, second.getCacheInfo().localPath);
    QCOMPARE(m_relay->requests(), before + 1);
}

void TestDkQNetCache::keyNamesTheEntry() {
    DoneCounter a, b;
    DkQNetCache first, second;
    first.setDoneFunc(a.func());
    second.setDoneFunc(b.func());
    first.load(url(QStringLiteral("/static/icons/word.png")), QStringLiteral("tab-icon"));
    QTRY_COMPARE_WITH_TIMEOUT(a.calls, 1, 20000);
    const int before = m_relay->requests();
    // Another URL under the same key is the same entry.
    second.load(url(QStringLiteral("/static/icons/excel.png")), QStringLiteral("tab-icon"));
    QTRY_COMPARE_WITH_TIMEOUT(b.calls, 1, 20000);
    QCOMPARE(second.getCacheInfo().localPath, first.getCacheInfo().localPath);
    QCOMPARE(m_relay->requests(), before);
}

void TestDkQNetCache::failures_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("network");
    QTest::newRow("not found") << url(QStringLiteral("/static/icons/no-such-icon.png")) << true;
    QTest::newRow("local file url") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("empty url") << QString() << false;
    QTest::newRow("nothing listening") << QStringLiteral("http://127.0.0.1:1/x.png") << false;
}

void TestDkQNetCache::failures() {
    QFETCH(QString, target);
    QFETCH(bool, network);
    const QStringList before = QDir(cacheFolder()).entryList(QDir::Files | QDir::Hidden);
    const int requests = m_relay->requests();
    DoneCounter done;
    DkQNetCache cache;
    cache.setDoneFunc(done.func());
    cache.load(target, QString());
    QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 20000);
    QVERIFY(!cache.getCacheInfo().success);
    QVERIFY(cache.getCacheInfo().localPath.isEmpty());
    QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files | QDir::Hidden), before); // nothing left behind
    QCOMPARE(m_relay->requests() > requests, network);
}

void TestDkQNetCache::secondLoadReplacesFirst() {
    DoneCounter done;
    DkQNetCache cache;
    cache.setDoneFunc(done.func());
    cache.load(url(QStringLiteral("/static/icons/ppt.png")), QString());
    cache.load(url(QStringLiteral("/static/icons/pdf.png")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 20000);
    QCOMPARE(cache.getCacheInfo().url, url(QStringLiteral("/static/icons/pdf.png")));
    QCOMPARE(fileContent(cache.getCacheInfo().localPath), direct(QStringLiteral("/static/icons/pdf.png")));
    // The first download still completes into the cache, but is not reported.
    DoneCounter probe;
    DkQNetCache other;
    other.setDoneFunc(probe.func());
    other.load(url(QStringLiteral("/static/icons/ppt.png")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
    QCOMPARE(done.calls, 1);
}

void TestDkQNetCache::destroyedCacheIsNotCalled() {
    bool called = false;
    m_relay->setBudget(0);
    auto cache = std::make_unique<DkQNetCache>();
    cache->setDoneFunc([&called] { called = true; });
    cache->load(url(QStringLiteral("/static/icons/zip.png")), QString());
    QTRY_VERIFY_WITH_TIMEOUT(m_relay->requests() > 0, 20000);
    cache.reset();
    m_relay->setBudget(-1);
    // A later load of the same URL finishes after the abandoned one did.
    DoneCounter later;
    DkQNetCache again;
    again.setDoneFunc(later.func());
    again.load(url(QStringLiteral("/static/icons/zip.png")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(later.calls, 1, 20000);
    QVERIFY(again.getCacheInfo().success);
    QVERIFY(!called);
}

void TestDkQNetCache::extraWorkRunsOffGuiThread() {
    std::atomic<bool> workOnGuiThread{true};
    std::atomic<int> workCalls{0};
    DoneCounter done;
    DkQNetCacheExt cache;
    cache.setDoneFunc(done.func());
    cache.setExtraWorkFunc([&](const DkQNetCacheInfo& info) -> std::shared_ptr<IDkQNetCacheData> {
        ++workCalls;
        workOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        QPixmap pixmap;
        const bool valid = pixmap.load(info.localPath);
        return std::make_shared<DkQNetCacheExtraData<QPixmap>>(valid, pixmap);
    });
    QVERIFY(!cache.getExtraData());
    cache.load(url(QStringLiteral("/api/v1/avatars/3.png")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 20000);
    QVERIFY(!done.offGuiThread);
    QCOMPARE(workCalls.load(), 1);
    QVERIFY(!workOnGuiThread);
    const auto data = std::dynamic_pointer_cast<DkQNetCacheExtraData<QPixmap>>(cache.getExtraData());
    QVERIFY(data);
    QVERIFY(data->isValid());
    QCOMPARE(data->data().size(), QSize(96, 96));

    // A failed download skips the work and leaves no data.
    cache.load(url(QStringLiteral("/static/icons/not-an-icon.png")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(done.calls, 2, 20000);
    QCOMPARE(workCalls.load(), 1);
    QVERIFY(!cache.getExtraData());
}

QTEST_MAIN(TestDkQNetCache)
#include "tst_dkqnetcache.moc"
