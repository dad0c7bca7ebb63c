// Transfer states go to the view that started the transfer, and only there.
#include "dktransferrouter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

/** Stands for a view: receives the state texts by the slot names the views have. */
class StateSink : public QObject {
    Q_OBJECT

public:
    QStringList downloads;
    QStringList uploads;

public slots:
    void recePushDownloadState(const QString& json) { downloads.append(json); }
    void recePushUploadState(const QString& json) { uploads.append(json); }
};

namespace {

QString json(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString fileInfo(const QString& fileId) {
    // As the bridge hands the records over: indented JSON.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"fileId", fileId}, {"groupId", "1"}, {"fileName", "a.txt"}})
            .toJson(QJsonDocument::Indented));
}

QString download(const QString& fileId, const QString& saveDir, const QString& state, bool retrying = false) {
    QJsonObject object{{"type", "download"}, {"state", state}, {"fileId", fileId}, {"saveDir", saveDir}};
    if (state == "failed")
        object.insert("retrying", retrying);
    return json(object);
}

QString upload(const QString& path, const QString& groupId, const QString& parentId, const QString& state) {
    return json(
        {{"type", "upload"}, {"state", state}, {"path", path}, {"groupId", groupId}, {"parentId", parentId}});
}

} // namespace

class TstDkTransferRouter : public QObject {
    Q_OBJECT

private slots:
    void statesGoToTheirOwnView();
    void finalStateEndsTheRoute_data();
    void finalStateEndsTheRoute();
    void replayGoesToTheViewThatHearsTheTransfer();
    void goneViewAndStrangersAreDropped();
    void strangersAndOrphansGoToTheHomeView();
};

void TstDkTransferRouter::statesGoToTheirOwnView() {
    DkTransferRouter* router = DkTransferRouter::instance();
    StateSink home;
    StateSink doc;
    router->trackDownloads(&home, {fileInfo("7"), fileInfo("8")}, "/tmp/d/");
    router->trackDownloads(&doc, {fileInfo("7")}, "/tmp/e");
    router->trackUpload(&doc, "1", "0", "/home/u/资料/");
    router->trackUpload(&home, "1", "30", "/home/u/资料");

    const QString a = download("7", "/tmp/d", "progress");
    const QString b = download("7", "/tmp/e", "progress");
    const QString c = download("8", "/tmp/d", "start");
    const QString u = upload("/home/u/资料", "1", "0", "progress");
    const QString v = upload("/home/u/资料", "1", "30", "progress");
    for (const QString& state : {a, b, c})
        router->recePushDownloadState(state);
    for (const QString& state : {u, v})
        router->recePushUploadState(state);
    QCOMPARE(home.downloads, (QStringList{a, c}));
    QCOMPARE(doc.downloads, QStringList{b});
    QCOMPARE(doc.uploads, QStringList{u});
    QCOMPARE(home.uploads, QStringList{v});

    for (const QString& state :
         {download("7", "/tmp/d", "done"), download("8", "/tmp/d", "done"), download("7", "/tmp/e", "done")})
        router->recePushDownloadState(state);
    router->recePushUploadState(upload("/home/u/资料", "1", "0", "done"));
    router->recePushUploadState(upload("/home/u/资料", "1", "30", "failed"));
    QCOMPARE(router->trackedCount(), 0);
}

void TstDkTransferRouter::finalStateEndsTheRoute_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("retrying");
    QTest::addColumn<bool>("final");
    QTest::newRow("done") << "done" << false << true;
    QTest::newRow("failed") << "failed" << false << true;
    QTest::newRow("canceled") << "canceled" << false << true;
    QTest::newRow("failed, retrying") << "failed" << true << false;
    QTest::newRow("progress") << "progress" << false << false;
}

void TstDkTransferRouter::finalStateEndsTheRoute() {
    QFETCH(QString, state);
    QFETCH(bool, retrying);
    QFETCH(bool, final);
    DkTransferRouter* router = DkTransferRouter::instance();
    StateSink view;
    StateSink home;
    router->setHomeView(&home);
    router->trackDownloads(&view, {fileInfo("9")}, "/tmp/f");
    router->recePushDownloadState(download("9", "/tmp/f", state, retrying));
    router->recePushDownloadState(download("9", "/tmp/f", "progress"));
    // A route that ended sends what follows to the home view; one that goes on, to its view.
    QCOMPARE(view.downloads.size(), final ? 1 : 2);
    QCOMPARE(home.downloads.size(), final ? 1 : 0);
    QCOMPARE(router->trackedCount(), final ? 0 : 1);
    router->recePushDownloadState(download("9", "/tmp/f", "done"));
    router->setHomeView(nullptr);
    QCOMPARE(router->trackedCount(), 0);
}

void TstDkTransferRouter::replayGoesToTheViewThatHearsTheTransfer() {
    DkTransferRouter* router = DkTransferRouter::instance();
    StateSink home;
    StateSink doc;
    router->setHomeView(&home);
    router->trackDownloads(&doc, {fileInfo("30")}, "/tmp/r");
    const QString own = download("30", "/tmp/r", "failed", true);
    const QString resumedDone = download("31", "/tmp/r", "done"); // continued from an earlier run
    const QString resumedRunning = download("32", "/tmp/r", "progress");
    const QString up = upload("/z", "1", "0", "done");
    const QStringList states{own, resumedDone, up, resumedRunning, "{broken"};

    router->replay(&home, "download", states);
    QCOMPARE(home.downloads, (QStringList{resumedDone, resumedRunning}));
    QVERIFY(home.uploads.isEmpty());
    router->replay(&home, "upload", states);
    QCOMPARE(home.uploads, QStringList{up});
    router->replay(&doc, "download", states);
    QCOMPARE(doc.downloads, QStringList{own});
    // Replaying ends no route: the doc view still hears its transfer.
    QCOMPARE(router->trackedCount(), 1);
    router->recePushDownloadState(download("30", "/tmp/r", "done"));
    QCOMPARE(doc.downloads.size(), 2);
    router->setHomeView(nullptr);
    QCOMPARE(router->trackedCount(), 0);
}

void TstDkTransferRouter::goneViewAndStrangersAreDropped() {
    DkTransferRouter* router = DkTransferRouter::instance();
    StateSink stays;
    {
        StateSink gone;
        router->trackDownloads(&gone, {fileInfo("10")}, "/tmp/g");
    }
    router->trackDownloads(&stays, {"not json", fileInfo("")}, "/tmp/g");
    QCOMPARE(router->trackedCount(), 1);
    router->recePushDownloadState(download("10", "/tmp/g", "progress"));
    router->recePushDownloadState(download("11", "/tmp/g", "progress"));
    router->recePushDownloadState("{broken");
    router->recePushUploadState(upload("/x", "1", "0", "progress"));
    QVERIFY(stays.downloads.isEmpty());
    QCOMPARE(router->trackedCount(), 0);
}

void TstDkTransferRouter::strangersAndOrphansGoToTheHomeView() {
    DkTransferRouter* router = DkTransferRouter::instance();
    StateSink doc;
    {
        StateSink home;
        router->setHomeView(&home);
        {
            StateSink gone;
            router->trackDownloads(&gone, {fileInfo("20")}, "/tmp/h");
        }
        router->trackDownloads(&doc, {fileInfo("21")}, "/tmp/h");
        const QString resumed = download("22", "/tmp/h", "progress"); // from an earlier run
        const QString orphan = download("20", "/tmp/h", "progress");
        const QString own = download("21", "/tmp/h", "progress");
        const QString upload = ::upload("/y", "1", "0", "progress");
        for (const QString& state : {resumed, orphan, own})
            router->recePushDownloadState(state);
        router->recePushUploadState(upload);
        QCOMPARE(home.downloads, (QStringList{resumed, orphan}));
        QCOMPARE(home.uploads, QStringList{upload});
        QCOMPARE(doc.downloads, QStringList{own});
    }
    // The home view gone, nobody hears them.
    router->recePushDownloadState(download("22", "/tmp/h", "done"));
    router->recePushDownloadState(download("21", "/tmp/h", "done"));
    QCOMPARE(doc.downloads.size(), 2);
    QCOMPARE(router->trackedCount(), 0);
}

QTEST_GUILESS_MAIN(TstDkTransferRouter)
#include "tst_dktransferrouter.moc"
