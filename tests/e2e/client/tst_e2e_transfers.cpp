// Transfers as a user meets them off the happy path: the service goes away in the middle
// of a download and an upload and comes back, and a download continued after a restart of
// the client ends before the home page is there to hear it.
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"
#include "zebtestfiles.h"
#include "zebtestrelay.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>
#include <csignal>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// Offered by the service and downloaded in both tests. The same text finds the page's row, the
// item in the service's list and the finished file on disk, so all three must carry exactly this
// name.
const QString kLargeFile = QStringLiteral("安装镜像.iso");

/** A file of size bytes of a fixed pattern; its sha256, empty when it could not be written. */
QByteArray writePattern(const QString& path, qint64 size) {
    // Writes whole chunks of 1 MiB, so size has to be a multiple of kMiB for the length to be
    // exact; the caller passes 300 * kMiB. The hash is taken from the bytes in memory as they are
    // written, and the file is not read back.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(int(kMiB), Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += chunk.size()) {
        // The product alone would repeat every 256 bytes; the quotient makes the 1 MiB chunks
        // differ. Offset 0 gives 0, while offset 1048576 gives 255, since 1048576 / 4099 is 255
        // and the product's low byte is 0. A chunk lost, doubled or put in the wrong place by a
        // resumed transfer therefore changes the hash.
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char(((done + i) * 7 + (done + i) / 4099) & 0xff);
        if (file.write(chunk) != chunk.size())
            return {};
        hash.addData(chunk);
    }
    return hash.result().toHex();
}

/** The home page's transfer rows: title, status, class, and the texts of their buttons. */
QJsonArray transferRows(ZebCdpPage& home) {
    // Read in one evaluation, so the rows of one call belong to the same moment. A result that is
    // not an array becomes an empty list, which callers see as no rows.
    return home
        .evaluate(QStringLiteral("Array.from(document.querySelectorAll('.transfer')).map(r => ({"
                                 " name: r.querySelector('.title span').textContent,"
                                 " status: r.querySelector('.title .muted').textContent, cls: r.className,"
                                 " buttons: Array.from(r.querySelectorAll('button')).map(b => b.textContent),"
                                 " text: Array.from(r.querySelectorAll('.actions .muted, .actions "
                                 ".error')).map(m => m.textContent).join('|')"
                                 "}))"))
        .toArray();
}

/** The row whose title contains name; empty when there is none. */
QJsonObject rowOf(ZebCdpPage& home, const QString& name) {
    // Matches a part of the title and takes the first hit, so "big-upload" finds "big-upload.bin".
    // Each call asks the page again: two calls in one condition may see different moments. The
    // empty object for a missing row makes isRetryingWithCancel() false and percentOf() -1, so a
    // wait on either simply goes on.
    for (const QJsonValue& row : transferRows(home)) {
        if (row.toObject().value(QLatin1String("name")).toString().contains(name))
            return row.toObject();
    }
    return {};
}

QString describe(const QJsonArray& rows) {
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

bool isRetryingWithCancel(const QJsonObject& row) {
    // The class list is compared as a whole, so one more class on the row would make this false.
    return row.value(QLatin1String("cls")).toString() == QLatin1String("transfer retrying") &&
           row.value(QLatin1String("status")).toString() == QStringLiteral("重试中") &&
           row.value(QLatin1String("buttons")).toArray().contains(QStringLiteral("取消"));
}

int percentOf(const QJsonObject& row) {
    // "42%" gives 42. A status without a percent sign, such as the one for retrying or done, gives
    // -1, and so does a missing row. Comparing with > 0 thus asks for a running transfer that has
    // visibly moved.
    const QString status = row.value(QLatin1String("status")).toString();
    return status.endsWith(QLatin1Char('%')) ? status.chopped(1).toInt() : -1;
}

} // namespace

// Runs each test against a fixture of its own, with a relay between client and service that slows
// the traffic or holds requests back. The tests act through the client's page and judge by three
// things: the rows the page shows, the files in the download folder, and the sha256 the service
// lists.
class TestE2eTransfers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theServiceGoesAwayAndComesBack();
    void aDownloadThatEndsBeforeThePageIsListedDone();

private:
    /** Opens the home page of client; false with why. */
    bool openHome(ZebE2eClient& client, ZebCdpPage& home, QString* why);
    /** The item called name in the signed-in user's top folder, through the page's own API calls. */
    QJsonObject item(ZebCdpPage& home, const QString& name);
    void screenshot(const QString& name);

    std::unique_ptr<ZebE2eFixture> m_fixture;
};

void TestE2eTransfers::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
}

void TestE2eTransfers::init() {
    // A new fixture for each test, because one test kills the service and the other the client;
    // neither may leave its state to the next.
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
}

void TestE2eTransfers::cleanup() {
    // The picture has to be taken before the fixture is destroyed.
    if (QTest::currentTestFailed())
        screenshot(QStringLiteral("failed-") + QTest::currentTestFunction());
    m_fixture.reset();
}

void TestE2eTransfers::screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("ZEB_SCREENSHOT_DIR", QDir::tempPath());
    // Blocks until ImageMagick's import has ended. Its result is ignored, so a picture that can't
    // be taken doesn't fail a test. The temporary folder is used only when the variable is unset.
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       dir + QStringLiteral("/tst_e2e_transfers-") + name + QStringLiteral(".png")});
}

bool TestE2eTransfers::openHome(ZebE2eClient& client, ZebCdpPage& home, QString* why) {
    const ZebCdpEndpoint endpoint(client.debugPort());
    ZebCdpTarget target;
    // Three waits in order: the page exists and can be opened, it has loaded, and its file list
    // has at least four rows. Only then can a test look for a file in the list.
    if (!endpoint.waitForPage(ZebE2eFlows::isHomePage, &target, ZebE2eFixture::kTimeoutMs) ||
        !home.open(target)) {
        *why = QStringLiteral("no home page");
        return false;
    }
    return ZebE2eFlows::waitForLoaded(home, ZebE2eFixture::kTimeoutMs, why) &&
           home.waitFor(QStringLiteral("document.querySelectorAll('#rows tr').length > 3"),
                        ZebE2eFixture::kTimeoutMs);
}

QJsonObject TestE2eTransfers::item(ZebCdpPage& home, const QString& name) {
    // Asks for the first group, then for the files at its top. The request is new on each call, so
    // a file uploaded meanwhile is found. Unlike rowOf(), the name must match exactly.
    const QJsonArray items =
        home.evaluate(QStringLiteral("Zeb.api('GET', '/api/v1/groups').then(g => Zeb.api('GET',"
                                     " '/api/v1/files?groupid=' + g.data.groups[0].groupid + '&parentid=0'))"
                                     ".then(r => r.data.items)"))
            .toArray();
    for (const QJsonValue& value : items) {
        if (value.toObject().value(QLatin1String("fname")).toString() == name)
            return value.toObject();
    }
    return {};
}

void TestE2eTransfers::theServiceGoesAwayAndComesBack() {
    ZebE2eService& service = m_fixture->service();
    // The client is given the relay's address, not the service's. The relay outlives the kill, so
    // that address stays the same while the service is away.
    ZebTestRelay relay(service.port());
    QVERIFY(relay.listen());
    // Slow enough that both are under way when the service goes.
    relay.setRates(8 * kMiB, 24 * kMiB);
    auto client = m_fixture->client(QStringLiteral("user"), relay.origin());
    QVERIFY(client->start());
    QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
    QVERIFY2(m_fixture->signIn(*client), qPrintable(m_fixture->error()));
    ZebCdpPage home;
    QString why;
    QVERIFY2(openHome(*client, home, &why), qPrintable(why));
    const QJsonObject large = item(home, kLargeFile);
    QVERIFY(!large.isEmpty());

    const QString folder = client->home() + QStringLiteral("/downloads");
    QVERIFY(QDir().mkpath(folder));
    const QString upload = client->home() + QStringLiteral("/big-upload.bin");
    const QByteArray uploadSha = writePattern(upload, 300 * kMiB);
    QVERIFY(!uploadSha.isEmpty());

    QVERIFY2(ZebE2eFlows::download(home, kLargeFile, folder, &why), qPrintable(why));
    QVERIFY2(ZebE2eFlows::click(home, QStringLiteral("#upload-file"), &why), qPrintable(why));
    // The file dialog is found by its window title and not through the page, unlike the click that
    // opens it.
    QVERIFY2(ZebE2eFlows::typeIntoDialog(QStringLiteral("选择文件"), upload, &why), qPrintable(why));
    // Both must have moved before the kill; otherwise the test would cover a failed start, not an
    // interrupted transfer.
    QTRY_VERIFY2_WITH_TIMEOUT(percentOf(rowOf(home, kLargeFile)) > 0 &&
                                  percentOf(rowOf(home, QStringLiteral("big-upload"))) > 0,
                              qPrintable(describe(transferRows(home))), 60000);
    // Leaves enough of the download for the service to go away in the middle of it.
    QVERIFY2(percentOf(rowOf(home, kLargeFile)) < 90, qPrintable(describe(transferRows(home))));

    service.kill();
    // While it is gone: both rows say they retry, when, and can still be canceled.
    QTRY_VERIFY2_WITH_TIMEOUT(isRetryingWithCancel(rowOf(home, kLargeFile)) &&
                                  isRetryingWithCancel(rowOf(home, QStringLiteral("big-upload"))),
                              qPrintable(describe(transferRows(home))), 60000);
    const QJsonObject retrying = rowOf(home, QStringLiteral("big-upload"));
    // The leading space asks for words in front of the retry text, so the bare word alone doesn't
    // pass.
    QVERIFY2(retrying.value(QLatin1String("text")).toString().contains(QStringLiteral(" 重试")),
             qPrintable(describe(transferRows(home))));
    // The browser's own error name must not reach the user.
    QVERIFY2(!retrying.value(QLatin1String("text")).toString().contains(QLatin1String("NetworkError")),
             qPrintable(describe(transferRows(home))));
    // Long enough for the back-off to be several seconds away.
    QTest::qWait(5000);
    screenshot(QStringLiteral("retrying"));

    // The relay was given the service's port once, at the start, so the service has to return on
    // that same port.
    QVERIFY2(service.startAgain(), qPrintable(service.error()));
    QElapsedTimer back;
    back.start();
    qint64 downloadBack = -1;
    qint64 uploadBack = -1;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            // Each time is kept from the first poll that no longer sees the row retrying; -1 means
            // not yet. Without this the row that recovers first would get the time of the slower
            // one. A row that vanished or failed would count as well, which the wait for the done
            // status below rules out.
            if (downloadBack < 0 && !isRetryingWithCancel(rowOf(home, kLargeFile)))
                downloadBack = back.elapsed();
            if (uploadBack < 0 && !isRetryingWithCancel(rowOf(home, QStringLiteral("big-upload"))))
                uploadBack = back.elapsed();
            return downloadBack >= 0 && uploadBack >= 0;
        }(),
        qPrintable(describe(transferRows(home))), 60000);
    qInfo(
        "after the service came back the page showed the download going on in %lld ms, the upload in %lld ms",
        downloadBack, uploadBack);
    // Far shorter than the 60 seconds allowed above, so a late return, say after 7 seconds, is
    // still measured and printed before it fails here. Sitting out a back-off of several seconds
    // would break this limit.
    QVERIFY2(downloadBack < 3000 && uploadBack < 3000, qPrintable(describe(transferRows(home))));

    QTRY_VERIFY2_WITH_TIMEOUT(rowOf(home, kLargeFile).value(QLatin1String("status")) ==
                                      QStringLiteral("已完成") &&
                                  rowOf(home, QStringLiteral("big-upload")).value(QLatin1String("status")) ==
                                      QStringLiteral("已完成"),
                              qPrintable(describe(transferRows(home))), 180000);
    // Compared with the hash listed before the kill. A wrong join between the parts from before
    // and after it would show here.
    QCOMPARE(sha256Of(folder + QLatin1Char('/') + kLargeFile),
             large.value(QLatin1String("sha256")).toString().toLatin1());
    // Hidden files are listed too, so a leftover partial file fails the test.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{kLargeFile});
    QCOMPARE(
        item(home, QStringLiteral("big-upload.bin")).value(QLatin1String("sha256")).toString().toLatin1(),
        uploadSha);
}

void TestE2eTransfers::aDownloadThatEndsBeforeThePageIsListedDone() {
    ZebTestRelay relay(m_fixture->service().port());
    QVERIFY(relay.listen());
    relay.setRates(4 * kMiB, 0);
    // Made outside the block below because both clients need it: the first starts the download
    // into it, the second finishes it.
    const QString folder = m_fixture->client()->home() + QStringLiteral("/downloads");
    QVERIFY(QDir().mkpath(folder));
    QString why;
    {
        auto client = m_fixture->client(QStringLiteral("user"), relay.origin());
        QVERIFY(client->start());
        QVERIFY2(m_fixture->waitForLoginWindow(*client), qPrintable(m_fixture->error()));
        QVERIFY2(m_fixture->signIn(*client), qPrintable(m_fixture->error()));
        ZebCdpPage home;
        QVERIFY2(openHome(*client, home, &why), qPrintable(why));
        QVERIFY2(ZebE2eFlows::download(home, kLargeFile, folder, &why), qPrintable(why));
        QTRY_VERIFY2_WITH_TIMEOUT(percentOf(rowOf(home, kLargeFile)) >= 5,
                                  qPrintable(describe(transferRows(home))), 60000);
        // SIGKILL can't be caught, so the client gets no chance to save or tidy up. The next start
        // has only what was already on disk.
        client->sendSignal(SIGKILL);
        QVERIFY(client->waitForExit(ZebE2eFixture::kTimeoutMs));
    }
    // An unfinished download must not stand under its final name, or the wait for that name below
    // would end at once.
    QVERIFY(!QFileInfo::exists(folder + QLatin1Char('/') + kLargeFile));

    // The next start continues the download at once; the home page's request waits until it is over.
    relay.setRates(0, 0);
    // Set before the client starts, so that its first request for the page can't slip through.
    relay.holdRequestsWith("GET /?from=loft");
    auto client = m_fixture->client(QStringLiteral("user"), relay.origin());
    // No sign-in follows: this start relies on the session the first client left.
    QVERIFY(client->start());
    const QString done = folder + QLatin1Char('/') + kLargeFile;
    // The final name alone is not enough; the folder must hold nothing else, hidden files
    // included.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(done) &&
                                 QDir(folder).entryList(QDir::Files | QDir::Hidden).size() == 1,
                             ZebE2eFixture::kTimeoutMs);
    // Proves that the page had asked and was kept waiting while the download ended. Without it the
    // test could pass with the page there all along.
    QVERIFY2(relay.heldCount() > 0, "the home page was not held back");
    relay.holdRequestsWith(QByteArray());

    ZebCdpPage home;
    QVERIFY2(openHome(*client, home, &why), qPrintable(why));
    // The page saw none of this download's progress, so the row and its button must come from what
    // the client kept about it.
    QTRY_VERIFY2_WITH_TIMEOUT(rowOf(home, kLargeFile).value(QLatin1String("status")) ==
                                      QStringLiteral("已完成") &&
                                  rowOf(home, kLargeFile)
                                      .value(QLatin1String("buttons"))
                                      .toArray()
                                      .contains(QStringLiteral("打开文件夹")),
                              qPrintable(describe(transferRows(home))), 30000);
    QCOMPARE(sha256Of(done), item(home, kLargeFile).value(QLatin1String("sha256")).toString().toLatin1());
    screenshot(QStringLiteral("done-before-the-page"));
}

int main(int argc, char** argv) {
    // A result of 0 or more is an exit code to hand on, and no test runs in this process. A
    // negative one means the tests run here.
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TestE2eTransfers test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_transfers.moc"
