// The service's pages in a headless browser, with a recording stand-in for the client's
// cefQuery: every request must be in the bridge's request form and carry what the client reads.
#include "serviceprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

/** Injected at the top of a copy of a page; records requests and runs the row's steps after load. */
const char* const harnessScript = R"JS(<script>
(function () {
  var log = [];
  if (%BRIDGE%) window.cefQuery = function (q) { log.push(q.request); };
  window.open = function (url, name) {
    log.push('window.open(' + JSON.stringify({ method: 'window.open', url: url, name: name }) + ')');
    return null;
  };
  history.replaceState(null, '', %PRETEND%);
  var H = {
    note: function (o) { o.method = 'note'; log.push('note(' + JSON.stringify(o) + ')'); },
    has: function (method) { return log.some(function (r) { return r.indexOf('"method":"' + method + '"') >= 0; }); },
    when: function (cond, fn) {
      var t = setInterval(function () { var ok = false; try { ok = cond(); } catch (e) {} if (ok) { clearInterval(t); fn(); } }, 50);
    },
    done: function () {
      var pre = document.createElement('pre');
      pre.id = 'bridge-log';
      pre.textContent = btoa(unescape(encodeURIComponent(JSON.stringify(log))));
      document.body.appendChild(pre);
    }
  };
  window.addEventListener('load', function () { %STEPS% });
})();
</script>)JS";

QJsonValue member(const QJsonObject& object, const QString& dotted) {
    QJsonValue v = object;
    for (const QString& part : dotted.split('.')) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        v = isIndex ? v.toArray().at(index) : v.toObject().value(part);
    }
    return v;
}

QString textOf(const QJsonValue& v) {
    if (v.isBool())
        return v.toBool() ? "true" : "false";
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isObject() || v.isArray())
        return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
    return v.toString();
}

/** The request object as the client's bridge takes it from a request text, or an empty object. */
QJsonObject parseRequest(const QString& text) {
    const int paren = text.indexOf('(');
    const int open = text.indexOf('{');
    const int close = text.lastIndexOf('}');
    if (paren <= 0 || open < 2 || close < open)
        return {};
    return QJsonDocument::fromJson(text.mid(open, close - open + 1).toUtf8()).object();
}

} // namespace

class TestServicePages final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesSpeakTheBridge_data();
    void pagesSpeakTheBridge();
    void loginPagesFitTheLoginWindow_data();
    void loginPagesFitTheLoginWindow();

private:
    QList<QJsonObject> runPage(const QString& page, const QString& pretend, bool signedIn,
                               const QString& steps, bool bridge, const QSize& viewport = {});
    /** The ticket of a second check of wx-chen, in pretend's place of "TICKET". */
    QString withTicket(QString pretend);

    ServiceProcess m_service;
    QTemporaryDir m_www;
    QString m_chromium;
    QString m_session;
};

void TestServicePages::initTestCase() {
    m_chromium = QStandardPaths::findExecutable("chromium");
    if (m_chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/setup installs it)");
    // A copy of the pages; the harness copies of them live below static/, which the service serves.
    const QString pages = QFileInfo(ServiceProcess::executable()).absolutePath() + "/service-www";
    QVERIFY(QFileInfo(pages + "/home.html").isFile());
    QDirIterator it(pages, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = m_www.filePath(QDir(pages).relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).absolutePath());
        QVERIFY(QFile::copy(from, to));
    }
    QVERIFY(m_service.start({"--seed", "--www", m_www.path()}));
    m_session = m_service.signInWithIdentity(2, "wx-li");
    QVERIFY(!m_session.isEmpty());
}

QList<QJsonObject> TestServicePages::runPage(const QString& page, const QString& pretend, bool signedIn,
                                             const QString& steps, bool bridge, const QSize& viewport) {
    QFile source(m_www.filePath(page));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QString html = QString::fromUtf8(source.readAll());
    QString script = QString::fromUtf8(harnessScript);
    script.replace("%PRETEND%",
                   QString::fromUtf8(QJsonDocument(QJsonArray{pretend}).toJson(QJsonDocument::Compact))
                       .mid(1)
                       .chopped(1));
    script.replace("%STEPS%", steps);
    script.replace("%BRIDGE%", bridge ? "true" : "false");
    html.replace("<head>", "<head>\n" + script);
    const QString harnessName =
        "harness-" + QString::number(qHash(page + pretend + steps + (bridge ? "b" : ""))) + ".html";
    QFile harness(m_www.filePath("static/" + harnessName));
    if (!harness.open(QIODevice::WriteOnly))
        return {};
    harness.write(html.toUtf8());
    harness.close();

    QString url = m_service.origin() + "/static/" + harnessName;
    if (signedIn)
        url =
            m_service.post("/api/v1/authorized-url", {{"url", url}}, m_session).data.value("url").toString();
    QTemporaryDir profile;
    QProcess browser;
    QStringList arguments{"--headless",
                          "--no-sandbox",
                          "--disable-gpu",
                          "--user-data-dir=" + profile.path(),
                          "--virtual-time-budget=15000",
                          "--dump-dom",
                          url};
    if (viewport.isValid())
        arguments.prepend(QStringLiteral("--window-size=%1,%2").arg(viewport.width()).arg(viewport.height()));
    browser.start(m_chromium, arguments);
    if (!browser.waitForFinished(120000))
        return {};
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    static const QRegularExpression logPattern(
        QStringLiteral("<pre id=\"bridge-log\">([A-Za-z0-9+/=]*)</pre>"));
    const auto match = logPattern.match(dom);
    if (!match.hasMatch())
        return {};
    const QJsonArray texts =
        QJsonDocument::fromJson(QByteArray::fromBase64(match.captured(1).toLatin1())).array();
    QList<QJsonObject> requests;
    for (const QJsonValue& t : texts) {
        const QJsonObject request = parseRequest(t.toString());
        requests.append(request.isEmpty() ? QJsonObject{{"method", "UNPARSABLE " + t.toString()}} : request);
    }
    return requests;
}

QString TestServicePages::withTicket(QString pretend) {
    if (pretend.contains("TICKET")) {
        const QString ssid = m_service.ssidFor(2, "wx-chen");
        const QUrl url(m_service.post("/api/v1/auth/twice-verify/url", {{"ssid", ssid}, {"userid", "5"}})
                           .data.value("url")
                           .toString());
        pretend.replace("TICKET", QUrlQuery(url).queryItemValue("ticket"));
    }
    return pretend;
}

void TestServicePages::pagesSpeakTheBridge_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("pretend");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("bridge"); // false: the page runs in a plain browser without cefQuery
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("expected"); // "method key=value ..." ; value * = any non-empty

    QTest::newRow("home") << "home.html"
                          << "/?from=loft&v=1.5&channel=12070" << true << true << R"JS(
        H.when(function () { return document.querySelectorAll('#rows tr').length > 3 && H.has('jsLoadedFinished'); }, function () {
          var row = Array.prototype.find.call(document.querySelectorAll('#rows tr'), function (r) { return r.textContent.indexOf('说明.txt') >= 0; });
          row.querySelector('td.name span').click();
          row.querySelectorAll('button')[1].click();
          row.querySelectorAll('button')[2].click();
          zebOnDownloadState(JSON.stringify({ type: 'download', state: 'progress', fileId: '27', fileName: '说明.txt', saveDir: '/tmp/d', received: 5, total: 10, percent: 50, speed: 0 }));
          document.querySelector('.transfer button').click();
          zebOnDownloadState(JSON.stringify({ type: 'download', state: 'done', fileId: '27', fileName: '说明.txt', saveDir: '/tmp/d', savePath: '/tmp/d/说明 (1).txt', received: 10, total: 10, percent: 100 }));
          document.querySelector('.transfer button').click();
          zebOnUploadState(JSON.stringify({ type: 'upload', state: 'failed', path: '/tmp/x.txt', errCode: 'InvalidFileName', errMsg: '文件名无效' }));
          H.note({ uploadError: document.querySelector('.transfer.failed .error').textContent });
          document.getElementById('vip-button').click();
          document.getElementById('upload-file').click();
          document.getElementById('upload-folder').click();
          zebOnDragEnter(JSON.stringify({ files: ['/tmp/a.txt', '/tmp/dir'] }));
          document.dispatchEvent(new Event('drop'));
          zebOnNetState(false);
          H.note({ net: document.getElementById('net-text').textContent });
          H.done();
        });)JS"
                          << QStringList{
                                 "fileDownloadListener callback=zebOnDownloadState",
                                 "fileUploadListener callback=zebOnUploadState",
                                 "common.event.addEventListener params.eventName=ondragenter "
                                 "params.callbackName=zebOnDragEnter",
                                 "common.event.addEventListener params.eventName=vipUpgradeListener "
                                 "params.callbackName=zebOnVipUpgrade",
                                 "networkStateChanged callback=zebOnNetState",
                                 "jsLoadedFinished",
                                 "openFile fileName=说明.txt url=*",
                                 "window.open name={\"fname\":\"说明.txt\"} url=*",
                                 "callFileDownload files.0.fname=说明.txt files.0.ftype=file files.0.id=* "
                                 "files.0.groupid=* files.0.historyid=* files.0.fsize=150",
                                 "cancelFileDownload files.0.id=27 files.0.saveDir=/tmp/d",
                                 "openFolder dir=/tmp/d fname=说明 (1).txt",
                                 "note uploadError=文件名无效",
                                 "openPayment csource=home",
                                 "callFileUploader isDir=false groupid=2 parentid=0",
                                 "callFileUploader isDir=true groupid=2 parentid=0",
                                 "uploadFileDrag groupid=2 parentid=0 files.0=/tmp/a.txt files.1=/tmp/dir",
                                 "note net=网络不可用"};

    // A retrying transfer is still running: it says so, when it tries next, and can be canceled.
    QTest::newRow("home, transfers that retry")
        << "home.html"
        << "/?from=loft&v=1.5&channel=12070" << true << true << R"JS(
        H.when(function () { return H.has('jsLoadedFinished'); }, function () {
          var at = new Date(2027, 0, 2, 9, 5, 7).getTime();
          zebOnDownloadState(JSON.stringify({ type: 'download', state: 'failed', retrying: true, retryAt: at, fileId: '27', fileName: '说明.txt', saveDir: '/tmp/d', received: 5, total: 10, percent: 50, errCode: 'NetworkError', errMsg: '连接被拒绝' }));
          var row = document.querySelector('.transfer');
          H.note({ status: row.querySelector('.title .muted').textContent, cls: row.className, bar: row.querySelector('.bar div').style.width,
                   text: row.querySelector('.actions .muted').textContent });
          row.querySelector('button').click();
          zebOnUploadState(JSON.stringify({ type: 'upload', state: 'failed', retrying: true, retryAt: at, path: '/tmp/big.bin', fileName: 'big.bin', sent: 21, total: 100, percent: 21, errCode: 'NetworkError', errMsg: '连接被拒绝' }));
          row = document.querySelector('.transfer');
          H.note({ upload: row.querySelector('.title .muted').textContent + ' ' + row.querySelector('.bar div').style.width });
          row.querySelector('button').click();
          zebOnUploadState(JSON.stringify({ type: 'upload', state: 'failed', retrying: true, retryAt: 0, path: '/tmp/big.bin', fileName: 'big.bin', sent: 21, total: 100, percent: 21, errCode: 'userNotLogin', errMsg: '' }));
          H.note({ signedOut: row.querySelector('.actions .muted').textContent });
          zebOnUploadState(JSON.stringify({ type: 'upload', state: 'failed', retrying: false, path: '/tmp/big.bin', fileName: 'big.bin', sent: 21, total: 100, percent: 21, errCode: 'ReadError', errMsg: '文件已改变' }));
          H.note({ over: row.className + ' ' + row.querySelectorAll('button').length });
          H.done();
        });)JS"
        << QStringList{"fileDownloadListener callback=zebOnDownloadState",
                       "fileUploadListener callback=zebOnUploadState",
                       "common.event.addEventListener params.eventName=ondragenter "
                       "params.callbackName=zebOnDragEnter",
                       "common.event.addEventListener params.eventName=vipUpgradeListener "
                       "params.callbackName=zebOnVipUpgrade",
                       "networkStateChanged callback=zebOnNetState",
                       "jsLoadedFinished",
                       "note bar=50% cls=transfer retrying status=重试中 text=连接被拒绝，09:05:07 重试",
                       "cancelFileDownload files.0.id=27 files.0.saveDir=/tmp/d",
                       "note upload=重试中 21%",
                       "cancelFileUpload path=/tmp/big.bin",
                       "note signedOut=登录后继续",
                       "note over=transfer failed 0"};

    QTest::newRow("home, inside a folder")
        << "home.html"
        << "/?from=loft&v=1.5&channel=12070" << true << true << R"JS(
        H.when(function () { return document.querySelectorAll('#rows tr').length > 3; }, function () {
          document.querySelector('#rows tr td.name span').click();
          H.when(function () { return document.getElementById('rows').textContent.indexOf('参考资料.txt') >= 0; }, function () {
            H.note({ crumbs: document.getElementById('crumbs').textContent, rows: String(document.querySelectorAll('#rows tr').length) });
            document.getElementById('upload-file').click();
            H.done();
          });
        });)JS"
        << QStringList{"note crumbs=我的文档 / 资料 rows=2",
                       "callFileUploader isDir=false groupid=2 parentid=16"};

    QTest::newRow("document that does not exist") << "doc.html"
                                                  << "/doc/999999?icontype=word" << true << true << R"JS(
        H.when(function () { return H.has('jsLoadedFinished'); }, function () {
          H.note({ title: document.title, name: document.getElementById('doc-name').textContent,
                   download: String(document.getElementById('download').disabled) });
          H.done();
        });)JS" << QStringList{"note title=文档不可用 name=文档不存在或已被删除 download=true"};

    QTest::newRow("home without a session") << "home.html"
                                            << "/?from=loft&v=1.5&channel=12070" << false << true << R"JS(
        H.when(function () { return !document.getElementById('session-gone').classList.contains('hidden'); }, H.done);)JS"
                                            << QStringList{"lumoLogin"};

    QTest::newRow("document") << "doc.html"
                              << "/doc/27?icontype=txt" << true << true << R"JS(
        H.when(function () { return document.querySelector('pre.text').textContent.indexOf('ZEB 文档使用说明') === 0 && document.querySelector('#others a'); }, function () {
          H.note({ title: document.title, icon: document.getElementById('favicon').getAttribute('href'),
                   openDesktop: String(document.getElementById('open-desktop').classList.contains('hidden') ? 'hidden' : 'shown') });
          document.getElementById('download').click();
          document.querySelector('#others a').click();
          H.done();
        });)JS"
                              << QStringList{
                                     "note title=说明.txt icon=/static/icons/txt.png openDesktop=hidden",
                                     "jsLoadedFinished", "callFileDownload files.0.id=27 files.0.ftype=file",
                                     "openFile url=* fileName=*"};

    QTest::newRow("picture document") << "doc.html"
                                      << "/doc/24?icontype=pic" << true << true << R"JS(
        H.when(function () { var i = document.querySelector('.picture img'); return i && i.complete && i.naturalWidth > 0; }, function () {
          H.note({ width: String(document.querySelector('.picture img').naturalWidth) }); H.done(); });)JS"
                                      << QStringList{"note width=640"};

    QTest::newRow("qr login") << "qrlogin.html"
                              << "/v1/qrcodelogin?accessid=wxzebdocs0000001&qrcodetype=miniprogram" << false
                              << true << R"JS(
        H.when(function () { return document.getElementById('status').textContent.indexOf('有效') >= 0; }, function () {
          document.getElementById('scan').click();
          H.when(function () { return H.has('verifyCallback'); }, H.done);
        });)JS"
                              << QStringList{"getFunctionList callback=zebOnFunctionList", "jsLoadedFinished",
                                             "verifyCallback ssid=*"};

    QTest::newRow("qr login, foreign app id")
        << "qrlogin.html"
        << "/v1/qrcodelogin?accessid=other&qrcodetype=miniprogram" << false << true << R"JS(
        H.when(function () { return document.getElementById('error').textContent; }, function () {
          H.note({ error: document.getElementById('error').textContent }); H.done(); });)JS"
        << QStringList{"note error=无效的回调地址"};

    QTest::newRow("account login") << "accountlogin.html"
                                   << "/v1/accountlogin?hide=back" << false << true << R"JS(
        H.note({ backHidden: String(document.getElementById('back').classList.contains('hidden')) });
        document.getElementById('account').value = '13800000003';
        document.getElementById('password').value = 'zeb-pass-3';
        document.getElementById('form').requestSubmit();
        H.when(function () { return H.has('loginCallback'); }, H.done);)JS"
                                   << QStringList{"note backHidden=true", "loginCallback randCode=*",
                                                  "getFunctionList callback=zebOnFunctionList"};

    QTest::newRow("account login, wrong password") << "accountlogin.html"
                                                   << "/v1/accountlogin" << false << true << R"JS(
        document.getElementById('account').value = 'wangfang@example.com';
        document.getElementById('password').value = 'nope';
        document.getElementById('form').requestSubmit();
        H.when(function () { return document.getElementById('error').textContent; }, function () {
          H.note({ error: document.getElementById('error').textContent });
          document.getElementById('back').click();
          H.done();
        });)JS" << QStringList{"note error=账号或密码错误", "backToNativeLogin"};

    QTest::newRow("account login with a captcha") << "accountlogin.html"
                                                  << "/v1/accountlogin" << false << true << R"JS(
        document.getElementById('account').value = 'captcha@example.com';
        document.getElementById('password').value = 'zeb-pass-6';
        document.getElementById('form').requestSubmit();
        H.when(function () { return document.getElementById('captcha-code').textContent.length === 4; }, function () {
          H.note({ error: document.getElementById('error').textContent });
          document.getElementById('captcha').value = document.getElementById('captcha-code').textContent;
          document.getElementById('form').requestSubmit();
          H.when(function () { return H.has('loginCallback'); }, H.done);
        });)JS" << QStringList{"note error=请输入验证码", "loginCallback randCode=*"};

    QTest::newRow("home in a plain browser") << "home.html"
                                             << "/?from=loft" << true << false << R"JS(
        H.when(function () { return document.querySelectorAll('#rows tr').length > 3; }, function () {
          H.note({ notice: document.querySelector('.bridge-notice').textContent.slice(0, 6), folderUpload: String(document.getElementById('upload-folder').disabled) });
          var dt = new DataTransfer();
          dt.items.add(new File(['dropped in a browser'], '拖入.txt', { type: 'text/plain' }));
          document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
          H.when(function () { return document.getElementById('rows').textContent.indexOf('拖入.txt') >= 0; }, function () {
            H.note({ uploaded: 'yes' }); H.done();
          });
        });)JS" << QStringList{"note notice=当前页面不在 folderUpload=true", "note uploaded=yes"};

    QTest::newRow("document in a plain browser") << "doc.html"
                                                 << "/doc/27?icontype=txt" << true << false << R"JS(
        H.when(function () { return document.title === '说明.txt'; }, function () {
          var open = document.getElementById('open-desktop');
          H.note({ href: open.getAttribute('href'), shown: String(!open.classList.contains('hidden')) });
          H.done();
        });)JS" << QStringList{"note href=zebdocs://open?file=27 shown=true"};

    QTest::newRow("qq") << "oauth.html"
                        << "/v1/oauth/qq?state=x&callback=client" << false << true << R"JS(
        H.note({ backHidden: String(document.getElementById('back').classList.contains('hidden')) });
        document.getElementById('identity').value = 'qq-zhang';
        document.getElementById('form').requestSubmit();
        H.when(function () { return H.has('verifyCallback'); }, H.done);)JS"
                        << QStringList{"note backHidden=true", "verifyCallback ssid=*"};

    QTest::newRow("dingtalk, foreign callback")
        << "oauth.html"
        << "/v1/oauth/dingtalk?state=x&callback=https://evil.example/" << false << true << R"JS(
        document.getElementById('identity').value = 'dd-zhao';
        document.getElementById('form').requestSubmit();
        H.when(function () { return document.getElementById('error').textContent; }, function () {
          H.note({ error: document.getElementById('error').textContent, title: document.title }); H.done(); });)JS"
        << QStringList{"note error=无效的回调地址 title=钉钉 授权登录"};

    QTest::newRow("second check") << "secondcheck.html"
                                  << "/v1/secondcheck?ticket=TICKET" << false << true << R"JS(
        H.when(function () { return document.getElementById('sub').textContent.indexOf('138****0005') >= 0; }, function () {
          H.note({ backHidden: String(document.getElementById('back').classList.contains('hidden')) });
          document.getElementById('code').value = '111111';
          document.getElementById('form').requestSubmit();
          H.when(function () { return document.getElementById('error').textContent; }, function () {
            H.note({ error: document.getElementById('error').textContent });
            document.getElementById('code').value = '246810';
            document.getElementById('form').requestSubmit();
            H.when(function () { return H.has('doubleCheckCallback'); }, H.done);
          });
        });)JS" << QStringList{"note backHidden=true", "note error=验证失败", "doubleCheckCallback ssid=*"};

    QTest::newRow("payment") << "pay.html"
                             << "/vcl_svr/static/zebpay?csource=home" << true << true << R"JS(
        H.when(function () { return document.querySelectorAll('.plan').length === 3 && !document.getElementById('pay').disabled; }, function () {
          document.getElementById('browser').click();
          document.getElementById('close').click();
          document.getElementById('pay').click();
          H.when(function () { return !document.getElementById('done').classList.contains('hidden'); }, function () {
            document.getElementById('finish').click();
            H.done();
          });
        });)JS" << QStringList{"lumoOpenVipAutoLoginUrl params.url=*", "closeWindow", "updateVipInfo"};

    QTest::newRow("account centre")
        << "usercenter.html"
        << "/usercenter/apps?hide=logout" << true << true << R"JS(
        H.when(function () { return document.getElementById('name').textContent === '李娜'; }, function () {
          H.note({ logoutHidden: String(document.getElementById('logout').classList.contains('hidden')) });
          document.getElementById('pay').click();
          H.done();
        });)JS"
        << QStringList{"note logoutHidden=true", "openPayment csource=usercenter",
                       "common.event.addEventListener params.eventName=vipUpgradeListener"};
}

void TestServicePages::pagesSpeakTheBridge() {
    QFETCH(QString, page);
    QFETCH(QString, pretend);
    QFETCH(bool, signedIn);
    QFETCH(bool, bridge);
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);
    const QList<QJsonObject> requests = runPage(page, withTicket(pretend), signedIn, steps, bridge);
    QVERIFY2(!requests.isEmpty(), "the page's steps did not finish");
    QStringList seen;
    for (const QJsonObject& r : requests) {
        QVERIFY2(!r.value("method").toString().startsWith("UNPARSABLE"),
                 qPrintable(r.value("method").toString()));
        seen << QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact));
    }
    for (const QString& expectation : expected) {
        const QStringList parts = expectation.split(QRegularExpression(" (?=[A-Za-z0-9_.]+=)"));
        bool found = false;
        for (const QJsonObject& r : requests) {
            if (r.value("method").toString() != parts.first())
                continue;
            bool all = true;
            for (int i = 1; i < parts.size() && all; ++i) {
                const int eq = parts[i].indexOf('=');
                const QString value = textOf(member(r, parts[i].left(eq)));
                const QString want = parts[i].mid(eq + 1);
                all = want == "*" ? !value.isEmpty() : value == want;
            }
            found = found || all;
        }
        QVERIFY2(found, qPrintable("no request matches \"" + expectation + "\" in " + seen.join(' ')));
    }
    // What the pages hand to the client must be live: ssids and random codes sign in.
    for (const QJsonObject& r : requests) {
        const QString method = r.value("method").toString();
        if (method == "verifyCallback" || method == "doubleCheckCallback")
            QCOMPARE(m_service.post("/api/v1/session/ssid", {{"ssid", r.value("ssid")}}).errCode, QString());
        if (method == "loginCallback")
            QCOMPARE(m_service.post("/api/v1/session/randcode", {{"randCode", r.value("randCode")}}).errCode,
                     QString());
    }
}

void TestServicePages::loginPagesFitTheLoginWindow_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("pretend");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QString>("steps");
    // Each page in the state it is shown in longest: a code, an error line, the captcha row.
    const QSize area(574, 400);
    QTest::newRow("wechat") << "qrlogin.html"
                            << "/v1/qrcodelogin?accessid=wxzebdocs0000001&qrcodetype=miniprogram" << area
                            << R"JS(
        H.when(function () { return document.getElementById('status').textContent.indexOf('有效') >= 0; }, H.fit);)JS";
    QTest::newRow("qq") << "oauth.html"
                        << "/v1/oauth/qq?state=x&callback=client" << QSize(594, 400) << R"JS(
        document.getElementById('form').requestSubmit();
        H.when(function () { return document.getElementById('error').textContent; }, H.fit);)JS";
    QTest::newRow("dingtalk") << "oauth.html"
                              << "/v1/oauth/dingtalk?state=x&callback=client" << area << R"JS(
        document.getElementById('form').requestSubmit();
        H.when(function () { return document.getElementById('error').textContent; }, H.fit);)JS";
    QTest::newRow("phone or e-mail, captcha asked") << "accountlogin.html"
                                                    << "/v1/accountlogin?hide=back" << area << R"JS(
        document.getElementById('account').value = 'captcha@example.com';
        document.getElementById('password').value = 'zeb-pass-6';
        document.getElementById('form').requestSubmit();
        H.when(function () { return document.getElementById('captcha-code').textContent.length === 4; }, H.fit);)JS";
    QTest::newRow("second check, wrong code") << "secondcheck.html"
                                              << "/v1/secondcheck?ticket=TICKET" << area << R"JS(
        document.getElementById('code').value = '111111';
        document.getElementById('form').requestSubmit();
        H.when(function () { return document.getElementById('error').textContent; }, H.fit);)JS";
}

// The client shows each login page in the login window's page area at every first-show
// size of the window (its pages do not grow with it): no scroll bar.
void TestServicePages::loginPagesFitTheLoginWindow() {
    QFETCH(QString, page);
    QFETCH(QString, pretend);
    QFETCH(QSize, area);
    QFETCH(QString, steps);
    // The headless window's height is not its page's: the box's own size is measured, in a
    // page as wide as the area.
    const QString fit = QStringLiteral(
        "H.fit = function () { var r = document.querySelector('.login-box').getBoundingClientRect();"
        " H.note({ width: String(document.documentElement.scrollWidth), box: Math.ceil(r.width) + 'x' +"
        " Math.ceil(r.height) }); H.done(); };");
    const QList<QJsonObject> requests = runPage(page, withTicket(pretend), false, fit + steps, true, area);
    QJsonObject note;
    for (const QJsonObject& r : requests)
        if (r.value("method").toString() == QLatin1String("note"))
            note = r;
    QVERIFY2(!note.isEmpty(), "the page's steps did not finish");
    const QStringList box = note.value("box").toString().split(QLatin1Char('x'));
    QVERIFY2(box.size() == 2 && note.value("width").toString().toInt() <= area.width() &&
                 box[0].toInt() <= area.width() && box[1].toInt() <= area.height(),
             qPrintable(QStringLiteral("the page is %1 wide, its box %2, in %3x%4")
                            .arg(note.value("width").toString(), note.value("box").toString())
                            .arg(area.width())
                            .arg(area.height())));
}

QTEST_GUILESS_MAIN(TestServicePages)
#include "tst_servicepages.moc"
