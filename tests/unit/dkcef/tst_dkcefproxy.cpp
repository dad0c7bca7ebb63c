#include "dkcefproxy.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using DkCef::DkCefProxy;
using DkCef::DkDesktopActions;

namespace {

QString request(const char* json) {
    return QStringLiteral("cefQuery(%1)").arg(QString::fromUtf8(json));
}

QJsonObject parseObject(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject{{"unparsable", text}};
}

// Records every signal of one proxy, so that a case can check that only the expected one fired.
class SignalRecorder {
public:
    explicit SignalRecorder(DkCefProxy* proxy) {
        const QMetaObject* meta = proxy->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(QString::fromLatin1(method.name()),
                                     std::make_unique<QSignalSpy>(proxy, method));
        }
    }

    // "name" of every emission, in no particular order across signals.
    QStringList fired() const {
        QStringList names;
        for (const auto& [name, spy] : m_spies) {
            for (qsizetype i = 0; i < spy->count(); ++i)
                names << name;
        }
        return names;
    }

    QList<QVariantList> arguments(const QString& name) const {
        for (const auto& [n, spy] : m_spies) {
            if (n == name)
                return *spy;
        }
        return {};
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};

} // namespace

class TstDkCefProxy : public QObject {
    Q_OBJECT

private slots:
    void init();
    void methods_data();
    void methods();
    void functionList();
    void functionListRefusesBadCallback();
    void downloads_data();
    void downloads();
    void cancelDownloads_data();
    void cancelDownloads();
    void draggedUploads();
    void uploader_data();
    void uploader();
    void gotoUrl_data();
    void gotoUrl();
    void openFolder_data();
    void openFolder();
    void listeners_data();
    void listeners();

private:
    std::unique_ptr<DkCefProxy> m_proxy;
    QList<QUrl> m_openedUrls;
    QStringList m_shownFiles;
    QList<bool> m_chooserCalls;
    QString m_chosen;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstDkCefProxy::init() {
    m_proxy = std::make_unique<DkCefProxy>();
    m_openedUrls.clear();
    m_shownFiles.clear();
    m_chooserCalls.clear();
    m_chosen.clear();
    DkDesktopActions fake;
    fake.openUrl = [this](const QUrl& url) { m_openedUrls << url; };
    fake.showFileInFolder = [this](const QString& path) { m_shownFiles << path; };
    fake.choosePath = [this](bool directory) {
        m_chooserCalls << directory;
        return m_chosen;
    };
    m_proxy->setDesktopActions(fake);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstDkCefProxy::methods_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("arguments");

    const QVariantList none;
    QTest::newRow("verifyCallback") << request(R"({"method":"verifyCallback","ssid":"s-1"})")
                                    << "sendVerifyCallback" << QVariantList{"s-1"};
    QTest::newRow("verifyCallback, ssid a number reads empty")
        << request(R"({"method":"verifyCallback","ssid":42})") << "sendVerifyCallback" << QVariantList{""};
    QTest::newRow("doubleCheckCallback") << request(R"({"method":"doubleCheckCallback","ssid":"s-2"})")
                                         << "sendTwiceVerifyCallback" << QVariantList{"s-2"};
    QTest::newRow("backToZebAccountLogin")
        << request(R"({"method":"backToZebAccountLogin"})") << "sendBackToZebAccountLogin" << none;
    QTest::newRow("backToNativeLogin")
        << request(R"({"method":"backToNativeLogin"})") << "sendBackToZebAccountLogin" << none;
    QTest::newRow("loadBigWebviewUrl") << request(R"({"method":"loadBigWebviewUrl","url":"http://x/b"})")
                                       << "sendLoadBigWebviewUrl" << QVariantList{"http://x/b"};
    QTest::newRow("loadTinyWebviewUrl, number as text")
        << request(R"({"method":"loadTinyWebviewUrl","url":12})") << "sendLoadTinyWebviewUrl"
        << QVariantList{"12"};
    QTest::newRow("loginCallback, number as text")
        << request(R"({"method":"loginCallback","randCode":734512})") << "sendLoginCallback"
        << QVariantList{"734512"};
    QTest::newRow("loginCallback, fraction as text")
        << request(R"({"method":"loginCallback","randCode":1.5})") << "sendLoginCallback"
        << QVariantList{"1.5"};
    QTest::newRow("loginCallback, boolean as text")
        << request(R"({"method":"loginCallback","randCode":true})") << "sendLoginCallback"
        << QVariantList{"true"};
    QTest::newRow("loginCallback, object reads empty")
        << request(R"({"method":"loginCallback","randCode":{}})") << "sendLoginCallback" << QVariantList{""};
    QTest::newRow("lumoLogin") << request(R"({"method":"lumoLogin"})") << "sendLumoLogout" << none;
    QTest::newRow("jsLoadedFinished")
        << request(R"({"method":"jsLoadedFinished"})") << "sendJsLoadedFinished" << none;
    QTest::newRow("openFile") << request(R"({"method":"openFile","url":"doc-7","fileName":"plan.docx"})")
                              << "sendOpenFile" << QVariantList{"doc-7", "plan.docx"};
    QTest::newRow("openFile, number url, number name")
        << request(R"({"method":"openFile","url":7,"fileName":8})") << "sendOpenFile"
        << QVariantList{"7", ""};
    QTest::newRow("openFile, members missing")
        << request(R"({"method":"openFile"})") << "sendOpenFile" << QVariantList{"", ""};
    QTest::newRow("openProcessOnFile")
        << request(R"({"method":"openProcessOnFile","url":"d","fileName":"f"})") << "sendOpenFile"
        << QVariantList{"d", "f"};
    QTest::newRow("fileDownloadListener") << request(R"({"method":"fileDownloadListener","callback":"onDl"})")
                                          << "sendRegistDownloadListener" << QVariantList{"onDl"};
    QTest::newRow("fileUploadListener") << request(R"({"method":"fileUploadListener","callback":"onUp"})")
                                        << "sendRegistUploadListener" << QVariantList{"onUp"};
    QTest::newRow("identityFinish") << request(R"({"method":"identityFinish"})") << "sendIdentityFinish"
                                    << none;
    QTest::newRow("openPayment") << request(R"({"method":"openPayment","csource":"menu"})")
                                 << "sendOpenPayment" << QVariantList{"menu"};
    QTest::newRow("closeWindow") << request(R"({"method":"closeWindow"})") << "sendCloseWindow" << none;
    QTest::newRow("updateVipInfo") << request(R"({"method":"updateVipInfo"})") << "sendCloseWindow" << none;
    QTest::newRow("lumoOpenVipAutoLoginUrl")
        << request(R"({"method":"lumoOpenVipAutoLoginUrl","params":{"url":"https://pay/x"}})")
        << "sendOpenWebPayment" << QVariantList{"https://pay/x"};
    QTest::newRow("lumoOpenVipAutoLoginUrl, empty url")
        << request(R"({"method":"lumoOpenVipAutoLoginUrl","params":{"url":""}})") << "" << none;
    QTest::newRow("lumoOpenVipAutoLoginUrl, url outside params")
        << request(R"({"method":"lumoOpenVipAutoLoginUrl","url":"https://pay/x"})") << "" << none;
    QTest::newRow("Base64 request")
        << QStringLiteral("cefQuery('%1')")
               .arg(QString::fromLatin1(QByteArray(R"({"method":"openPayment","csource":"b64"})").toBase64()))
        << "sendOpenPayment" << QVariantList{"b64"};
    QTest::newRow("method names are case-sensitive")
        << request(R"({"method":"OpenFile","url":"d"})") << "" << none;
    QTest::newRow("unlisted method") << request(R"({"method":"deleteEverything"})") << "" << none;
    QTest::newRow("no method") << request(R"({"url":"d"})") << "" << none;
    QTest::newRow("malformed request") << QStringLiteral("cefQuery(\"not json\")") << "" << none;
    QTest::newRow("cancelFileUpload") << request(R"({"method":"cancelFileUpload","path":"/home/u/资料"})")
                                      << "sendCancelFileUpload" << QVariantList{"/home/u/资料"};
    QTest::newRow("cancelFileUpload without a path")
        << request(R"({"method":"cancelFileUpload","path":""})") << "" << none;
    QTest::newRow("cancelFileDownload without items")
        << request(R"({"method":"cancelFileDownload","files":[]})") << "" << none;
    QTest::newRow("cancelFileDownload, files missing")
        << request(R"({"method":"cancelFileDownload"})") << "" << none;
    QTest::newRow("callFileDownload, files missing")
        << request(R"({"method":"callFileDownload"})") << "" << none;
    QTest::newRow("networkStateChanged, callback is script")
        << request(R"J({"method":"networkStateChanged","callback":"alert(1)"})J") << "" << none;
    QTest::newRow("removeEventListener of an unknown event")
        << request(R"({"method":"common.event.removeEventListener","params":{"eventName":"x"}})") << ""
        << none;
}

void TstDkCefProxy::methods() {
    QFETCH(QString, request);
    QFETCH(QString, signal);
    QFETCH(QVariantList, arguments);

    SignalRecorder recorder(m_proxy.get());
    m_proxy->OnJSQuery(request);
    if (signal.isEmpty()) {
        QCOMPARE(recorder.fired(), QStringList());
        return;
    }
    QCOMPARE(recorder.fired(), QStringList{signal});
    QCOMPARE(recorder.arguments(signal).first(), arguments);
    QVERIFY(m_openedUrls.isEmpty());
}

void TstDkCefProxy::functionList() {
    QSignalSpy js(m_proxy.get(), &DkCefProxy::sendExecuteJavaScript);
    m_proxy->dispatchQuery(request(R"({"method":"getFunctionList","callback":"page.onList"})"));
    QCOMPARE(js.count(), 1);
    const QString script = js.first().first().toString();
    QVERIFY2(script.startsWith(QStringLiteral("page.onList(")) && script.endsWith(u')'), qPrintable(script));
    QVERIFY2(script.contains(u'\n'), "the list is written indented");
    const QString list = script.mid(12, script.size() - 13);
    const QJsonArray expected{QJsonObject{{"function", "verifyCallback"}},
                              QJsonObject{{"function", "doubleCheckCallback"}},
                              QJsonObject{{"function", "backToZebAccountLogin"}},
                              QJsonObject{{"function", "backToNativeLogin"}},
                              QJsonObject{{"function", "jsGotoUrl"}},
                              QJsonObject{{"function", "loadBigWebviewUrl"}},
                              QJsonObject{{"function", "loadTinyWebviewUrl"}}};
    QCOMPARE(QJsonDocument::fromJson(list.toUtf8()).array(), expected);
}

void TstDkCefProxy::functionListRefusesBadCallback() {
    SignalRecorder recorder(m_proxy.get());
    m_proxy->dispatchQuery(request(R"J({"method":"getFunctionList","callback":"x;fetch('//evil')"})J"));
    m_proxy->dispatchQuery(request(R"({"method":"getFunctionList"})"));
    QCOMPARE(recorder.fired(), QStringList());
}

void TstDkCefProxy::downloads_data() {
    QTest::addColumn<QByteArray>("files");
    QTest::addColumn<QList<QJsonObject>>("records");

    const QJsonObject file{
        {"id", "f1"}, {"groupid", "g1"}, {"fname", "a.docx"}, {"fsize", 2048}, {"ftype", "file"}};
    const QJsonObject share{{"id", 99},   {"groupid", 5},         {"fname", "s.pdf"},
                            {"fsize", 7}, {"ftype", "sharefile"}, {"historyid", 12}};
    const QJsonObject folder{{"id", "d1"}, {"fname", "dir"}, {"ftype", "folder"}};
    auto record = [](const QJsonObject& item, const QJsonObject& fields) {
        QJsonObject r = fields;
        r.insert("from", QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Indented)));
        return r;
    };
    auto array = [](const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); };

    QTest::newRow("one file") << array({file})
                              << QList<QJsonObject>{record(file, {{"fileId", "f1"},
                                                                  {"groupId", "g1"},
                                                                  {"fileName", "a.docx"},
                                                                  {"fileSize", 2048},
                                                                  {"ftype", "file"}})};
    QTest::newRow("share file with history, numbers as text")
        << array({share})
        << QList<QJsonObject>{record(share, {{"fileId", "99"},
                                             {"groupId", "5"},
                                             {"fileName", "s.pdf"},
                                             {"fileSize", 7},
                                             {"ftype", "sharefile"},
                                             {"historyId", "12"}})};
    QTest::newRow("other types left out, order kept")
        << array({folder, share, QJsonObject{{"ftype", "File"}}, file})
        << QList<QJsonObject>{record(share, {{"fileId", "99"},
                                             {"groupId", "5"},
                                             {"fileName", "s.pdf"},
                                             {"fileSize", 7},
                                             {"ftype", "sharefile"},
                                             {"historyId", "12"}}),
                              record(file, {{"fileId", "f1"},
                                            {"groupId", "g1"},
                                            {"fileName", "a.docx"},
                                            {"fileSize", 2048},
                                            {"ftype", "file"}})};
    QTest::newRow("only other types")
        << array({folder, QJsonObject{{"ftype", "files"}}}) << QList<QJsonObject>{};
    QTest::newRow("items that are no objects") << QByteArray(R"(["file", 3, null])") << QList<QJsonObject>{};
    QTest::newRow("no items") << QByteArray("[]") << QList<QJsonObject>{};
}

void TstDkCefProxy::downloads() {
    QFETCH(QByteArray, files);
    QFETCH(QList<QJsonObject>, records);

    QSignalSpy spy(m_proxy.get(), &DkCefProxy::sendDownloadFiles);
    m_proxy->dispatchQuery(QStringLiteral("cefQuery({\"method\":\"callFileDownload\",\"files\":%1})")
                               .arg(QString::fromUtf8(files)));
    if (records.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    const QStringList texts = spy.first().first().toStringList();
    QCOMPARE(texts.size(), records.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QVERIFY2(texts[i].contains(u'\n'), "records are written indented");
        QCOMPARE(parseObject(texts[i]), records[i]);
    }
}

void TstDkCefProxy::cancelDownloads_data() {
    QTest::addColumn<QByteArray>("files");
    QTest::addColumn<QList<QJsonObject>>("records");

    QTest::newRow("two items") << QByteArray(
                                      R"([{"id":"f1","saveDir":"/home/u/Downloads"},{"id":8,"saveDir":3}])")
                               << QList<QJsonObject>{{{"fileId", "f1"}, {"folder", "/home/u/Downloads"}},
                                                     {{"fileId", "8"}, {"folder", ""}}};
    QTest::newRow("item without members")
        << QByteArray("[{}]") << QList<QJsonObject>{{{"fileId", ""}, {"folder", ""}}};
}

void TstDkCefProxy::cancelDownloads() {
    QFETCH(QByteArray, files);
    QFETCH(QList<QJsonObject>, records);

    QSignalSpy spy(m_proxy.get(), &DkCefProxy::sendCancelFileDownload);
    m_proxy->dispatchQuery(QStringLiteral("cefQuery({\"method\":\"cancelFileDownload\",\"files\":%1})")
                               .arg(QString::fromUtf8(files)));
    QCOMPARE(spy.count(), 1);
    const QStringList texts = spy.first().first().toStringList();
    QCOMPARE(texts.size(), records.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        QCOMPARE(parseObject(texts[i]), records[i]);
}

void TstDkCefProxy::draggedUploads() {
    const QString file = m_dir->filePath(QStringLiteral("report, final.txt"));
    const QString folder = m_dir->filePath(QStringLiteral("photos"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(QDir().mkpath(folder));
    const QString missing = m_dir->filePath(QStringLiteral("gone.txt"));

    const QJsonObject query{{"method", "uploadFileDrag"},
                            {"groupid", 11},
                            {"parentid", "p2"},
                            {"files", QJsonArray{file, missing, folder, "", 5}}};
    QSignalSpy spy(m_proxy.get(), &DkCefProxy::sendUploadFile);
    m_proxy->dispatchQuery(QStringLiteral("q(%1)").arg(QString::fromUtf8(QJsonDocument(query).toJson())));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0), (QVariantList{"11", "p2", "", file, false}));
    QCOMPARE(spy.at(1), (QVariantList{"11", "p2", "", folder, true}));
}

void TstDkCefProxy::uploader_data() {
    QTest::addColumn<QString>("isDir");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("directoryDialog");

    QTest::newRow("file") << "false"
                          << "/home/u/a.txt" << false;
    QTest::newRow("folder") << "true"
                            << "/home/u/photos" << true;
    QTest::newRow("isDir missing means file") << ""
                                              << "/home/u/b.txt" << false;
    QTest::newRow("isDir not a boolean means file") << "\"true\""
                                                    << "/home/u/c.txt" << false;
    QTest::newRow("dialog cancelled") << "true"
                                      << "" << true;
}

void TstDkCefProxy::uploader() {
    QFETCH(QString, isDir);
    QFETCH(QString, chosen);
    QFETCH(bool, directoryDialog);

    m_chosen = chosen;
    QSignalSpy spy(m_proxy.get(), &DkCefProxy::sendUploadFile);
    const QString member = isDir.isEmpty() ? QString() : QStringLiteral(",\"isDir\":") + isDir;
    m_proxy->dispatchQuery(
        QStringLiteral("q({\"method\":\"callFileUploader\",\"groupid\":\"g\",\"parentid\":4%1})")
            .arg(member));
    QCOMPARE(m_chooserCalls, QList<bool>{directoryDialog});
    if (chosen.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), (QVariantList{"g", "4", "", chosen, directoryDialog}));
}

void TstDkCefProxy::gotoUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");

    QTest::newRow("https") << "https://help.example.org/a?b=c" << true;
    QTest::newRow("http") << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://help.example.org/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("local path") << "/usr/bin/xterm" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("mailto") << "mailto:a@b.c" << false;
    QTest::newRow("custom scheme") << "steam://run/1" << false;
    QTest::newRow("no host") << "http:///x" << false;
    QTest::newRow("empty") << "" << false;
}

void TstDkCefProxy::gotoUrl() {
    QFETCH(QString, url);
    QFETCH(bool, opened);

    const QJsonObject query{{"method", "jsGotoUrl"}, {"url", url}};
    m_proxy->dispatchQuery(QStringLiteral("q(%1)").arg(QString::fromUtf8(QJsonDocument(query).toJson())));
    QCOMPARE(m_openedUrls, opened ? QList<QUrl>{QUrl(url)} : QList<QUrl>{});
}

void TstDkCefProxy::openFolder_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("fname");
    QTest::addColumn<QString>("shownFile");
    QTest::addColumn<QString>("openedFolder");

    QTest::newRow("existing file is shown selected") << "docs"
                                                     << "a.txt"
                                                     << "docs/a.txt"
                                                     << "";
    QTest::newRow("trailing separator") << "docs/"
                                        << "a.txt"
                                        << "docs/a.txt"
                                        << "";
    QTest::newRow("missing file opens the folder") << "docs"
                                                   << "gone.txt"
                                                   << ""
                                                   << "docs/";
    QTest::newRow("no file name opens the folder") << "docs"
                                                   << ""
                                                   << ""
                                                   << "docs/";
    QTest::newRow("missing folder does nothing") << "nowhere"
                                                 << ""
                                                 << ""
                                                 << "";
    QTest::newRow("empty dir does nothing") << ""
                                            << "a.txt"
                                            << ""
                                            << "";
}

void TstDkCefProxy::openFolder() {
    QFETCH(QString, dir);
    QFETCH(QString, fname);
    QFETCH(QString, shownFile);
    QFETCH(QString, openedFolder);

    const QString root = m_dir->path() + u'/';
    QVERIFY(QDir(root).mkpath(QStringLiteral("docs")));
    QFile f(root + QStringLiteral("docs/a.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    const QJsonObject query{
        {"method", "openFolder"}, {"dir", dir.isEmpty() ? dir : root + dir}, {"fname", fname}};
    m_proxy->dispatchQuery(QStringLiteral("q(%1)").arg(QString::fromUtf8(QJsonDocument(query).toJson())));
    QCOMPARE(m_shownFiles, shownFile.isEmpty() ? QStringList() : QStringList{root + shownFile});
    QCOMPARE(m_openedUrls,
             openedFolder.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl::fromLocalFile(root + openedFolder)});
}

void TstDkCefProxy::listeners_data() {
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("dragged");
    QTest::addColumn<QVariantList>("expected");

    auto add = [](const char* event, const char* callback, const char* base64 = nullptr) {
        QString params = QStringLiteral("\"eventName\":\"%1\",\"callbackName\":\"%2\"").arg(event, callback);
        if (base64)
            params += QStringLiteral(",\"isResultBase64\":%1").arg(base64);
        return QStringLiteral("q({\"method\":\"common.event.addEventListener\",\"params\":{%1}})")
            .arg(params);
    };
    auto remove = [](const char* event) {
        return QStringLiteral(
                   "q({\"method\":\"common.event.removeEventListener\",\"params\":{\"eventName\":\"%1\"}})")
            .arg(event);
    };
    const QVariantList none;

    QTest::newRow("drag with files") << QStringList{add("ondragenter", "onDrag")} << "ondragenter"
                                     << QStringList{"/a b/c.txt", "/d"}
                                     << QVariantList{"onDrag", R"({"files":["/a b/c.txt","/d"]})", false};
    QTest::newRow("drag without files") << QStringList{add("ondragenter", "onDrag", "true")} << "ondragenter"
                                        << QStringList{} << QVariantList{"onDrag", R"({"files":[]})", true};
    QTest::newRow("vip upgrade") << QStringList{add("vipUpgradeListener", "app.vip")} << "vipUpgradeListener"
                                 << QStringList{} << QVariantList{"app.vip", "", false};
    QTest::newRow("before registration dropped")
        << QStringList{} << "ondragenter" << QStringList{"/x"} << none;
    QTest::newRow("other event registered")
        << QStringList{add("vipUpgradeListener", "v")} << "ondragenter" << QStringList{"/x"} << none;
    QTest::newRow("second registration replaces the first")
        << QStringList{add("ondragenter", "first", "true"), add("ondragenter", "second")} << "ondragenter"
        << QStringList{"/x"} << QVariantList{"second", R"({"files":["/x"]})", false};
    QTest::newRow("removed") << QStringList{add("ondragenter", "onDrag"), remove("ondragenter")}
                             << "ondragenter" << QStringList{"/x"} << none;
    QTest::newRow("empty callback name")
        << QStringList{add("vipUpgradeListener", "")} << "vipUpgradeListener" << QStringList{} << none;
    QTest::newRow("script as callback name refused") << QStringList{add("vipUpgradeListener", "alert(1)")}
                                                     << "vipUpgradeListener" << QStringList{} << none;
    QTest::newRow("refused name keeps the earlier listener")
        << QStringList{add("vipUpgradeListener", "good"), add("vipUpgradeListener", "bad;x")}
        << "vipUpgradeListener" << QStringList{} << QVariantList{"good", "", false};
}

void TstDkCefProxy::listeners() {
    QFETCH(QStringList, requests);
    QFETCH(QString, event);
    QFETCH(QStringList, dragged);
    QFETCH(QVariantList, expected);

    QSignalSpy spy(m_proxy.get(), &DkCefProxy::sendCallbackToJSRaw);
    for (const QString& r : requests)
        m_proxy->dispatchQuery(r);
    QCOMPARE(spy.count(), 0);
    if (event == QLatin1String("ondragenter"))
        m_proxy->dragFilesEntered(dragged);
    else
        m_proxy->receVipUpgrade();
    if (expected.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), expected);
}

QTEST_MAIN(TstDkCefProxy)
#include "tst_dkcefproxy.moc"
