// The tab web view's and the document tab's rules, by table.
#include "dktablifecyclerules.h"
#include "dkwebviewrules.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace DkWebviewRules;

class TstDkWebviewRules : public QObject {
    Q_OBJECT

private slots:
    void externalUrls_data();
    void externalUrls();
    void desktopUrlOfExternalLinks_data();
    void desktopUrlOfExternalLinks();
    void titles_data();
    void titles();
    void tabTitleFallsBack();
    void pageIconOnlyForPageTabsWithoutDocument_data();
    void pageIconOnlyForPageTabsWithoutDocument();
    void paymentUrlKeepsCsourceOneValue_data();
    void paymentUrlKeepsCsourceOneValue();
    void paymentDialogPosition_data();
    void paymentDialogPosition();
    void shortcutActions_data();
    void shortcutActions();
    void freezeSeconds_data();
    void freezeSeconds();
    void lifecycleTargets_data();
    void lifecycleTargets();
    void engineAdviceLimitsTheTarget_data();
    void engineAdviceLimitsTheTarget();
    void memoryShort_data();
    void memoryShort();
    void probeBackOff();
    void probeBackOffAfterTheServiceCameBack_data();
    void probeBackOffAfterTheServiceCameBack();
};

void TstDkWebviewRules::externalUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("external");
    QTest::newRow("mailto") << "mailto:li@example.com" << true;
    QTest::newRow("File") << "File:/home/u/a.docx" << true;
    QTest::newRow("Media") << "Media:/home/u/clip.mp4" << true;
    QTest::newRow("FILE in capitals opens a tab") << "FILE:/home/u/a.docx" << false;
    QTest::newRow("file in lower case") << "file:///home/u/a.docx" << false;
    QTest::newRow("MAILTO") << "MAILTO:li@example.com" << false;
    QTest::newRow("web page") << "https://drive.zebdocs.com/doc/7" << false;
    QTest::newRow("prefix later in the URL") << "https://x/?File:" << false;
    QTest::newRow("empty") << "" << false;
}

void TstDkWebviewRules::externalUrls() {
    QFETCH(QString, url);
    QFETCH(bool, external);
    QCOMPARE(isExternalUrl(url), external);
}

void TstDkWebviewRules::desktopUrlOfExternalLinks_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QUrl>("expected");
    // A mail link is opened as the URL it is, never as a file path.
    QTest::newRow("mailto") << "mailto:li@example.com?subject=hi" << QUrl("mailto:li@example.com?subject=hi");
    QTest::newRow("File path") << "File:/home/u/报告.docx" << QUrl::fromLocalFile("/home/u/报告.docx");
    QTest::newRow("File URL") << "File:///home/u/a%20b.docx" << QUrl::fromLocalFile("/home/u/a b.docx");
    QTest::newRow("Media path") << "Media:/home/u/clip.mp4" << QUrl::fromLocalFile("/home/u/clip.mp4");
    QTest::newRow("relative path") << "File:a.docx" << QUrl();
    QTest::newRow("nothing after the scheme") << "Media:" << QUrl();
    QTest::newRow("remote host") << "File://server/share/a.docx" << QUrl();
    QTest::newRow("not external") << "https://drive.zebdocs.com/" << QUrl();
}

void TstDkWebviewRules::desktopUrlOfExternalLinks() {
    QFETCH(QString, url);
    QFETCH(QUrl, expected);
    QCOMPARE(externalDesktopUrl(url), expected);
}

void TstDkWebviewRules::titles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::newRow("x.docx titled x") << "x.docx"
                                     << "https://d/doc/1" << 2 << "x";
    QTest::newRow("only the last suffix goes") << "a.b.docx"
                                               << "https://d/doc/1" << 2 << "a.b";
    QTest::newRow("notes.abc keeps its name") << "notes.abc"
                                              << "https://d/doc/1" << 2 << "notes.abc";
    QTest::newRow("no name: page tab, no title") << ""
                                                 << "https://d/doc/1?icontype=word" << 1 << "";
    QTest::newRow("Chinese name") << "项目计划.docx"
                                  << "https://d/doc/1" << 2 << "项目计划";
}

void TstDkWebviewRules::titles() {
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(int, mode);
    QFETCH(QString, title);
    QCOMPARE(tabModeFor(name), mode);
    QCOMPARE(tabTitleFor(name, tabKindOf(name, url)), title);
}

void TstDkWebviewRules::tabTitleFallsBack() {
    QCOMPARE(tabTitle("周报", "page"), QString("周报"));
    QCOMPARE(tabTitle("", "page"), QString("page"));
    QCOMPARE(tabTitle("", ""), QString("正在加载"));
}

void TstDkWebviewRules::pageIconOnlyForPageTabsWithoutDocument_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("pageIcon");
    QTest::newRow("page tab, home kind") << 1 << int(TabHome) << true;
    QTest::newRow("page tab, unknown kind") << 1 << int(TabUnknown) << true;
    QTest::newRow("page tab of a document") << 1 << int(TabWord) << false;
    QTest::newRow("document tab") << 2 << int(TabUnknown) << false;
    QTest::newRow("home tab") << 0 << int(TabHome) << false;
}

void TstDkWebviewRules::pageIconOnlyForPageTabsWithoutDocument() {
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(bool, pageIcon);
    QCOMPARE(usesPageIcon(mode, DkTabKind(kind)), pageIcon);
}

void TstDkWebviewRules::paymentUrlKeepsCsourceOneValue_data() {
    QTest::addColumn<QString>("csource");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "home"
                           << "https://pay.zebdocs.com/vcl_svr/static/zebpay?csource=home";
    QTest::newRow("empty") << ""
                           << "https://pay.zebdocs.com/vcl_svr/static/zebpay?csource=";
    QTest::newRow("query and fragment stay inside")
        << "a&next=//evil.example/#x"
        << "https://pay.zebdocs.com/vcl_svr/static/zebpay?csource=a%26next%3D%2F%2Fevil.example%2F%23x";
    QTest::newRow("Chinese") << "首页"
                             << "https://pay.zebdocs.com/vcl_svr/static/zebpay?csource=%E9%A6%96%E9%A1%B5";
}

void TstDkWebviewRules::paymentUrlKeepsCsourceOneValue() {
    QFETCH(QString, csource);
    QFETCH(QString, url);
    const QString built = paymentUrl("https://pay.zebdocs.com", csource);
    QCOMPARE(built, url);
    const QUrl parsed(built);
    QCOMPARE(parsed.host(), QString("pay.zebdocs.com"));
    QCOMPARE(parsed.path(), QString("/vcl_svr/static/zebpay"));
    QCOMPARE(parsed.fragment(), QString());
    QCOMPARE(QUrlQuery(parsed).queryItemValue("csource", QUrl::FullyDecoded), csource);
}

void TstDkWebviewRules::paymentDialogPosition_data() {
    QTest::addColumn<QPoint>("view");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QPoint>("pos");
    QTest::newRow("centred, a third down")
        << QPoint(100, 50) << QSize(1200, 800) << QPoint(100 + 210, 50 + 100);
    QTest::newRow("odd remainders truncate") << QPoint(0, 0) << QSize(1001, 803) << QPoint(110, 101);
    QTest::newRow("view smaller than the dialog") << QPoint(10, 10) << QSize(600, 400) << QPoint(-80, -23);
}

void TstDkWebviewRules::paymentDialogPosition() {
    QFETCH(QPoint, view);
    QFETCH(QSize, viewSize);
    QFETCH(QPoint, pos);
    QCOMPARE(paymentDialogPos(view, viewSize, QSize(780, 500)), pos);
}

void TstDkWebviewRules::shortcutActions_data() {
    QTest::addColumn<int>("vkType");
    QTest::addColumn<int>("action");
    QTest::newRow("F5 reloads") << 1 << 0;
    QTest::newRow("Ctrl+R reloads") << 5 << 1;
    QTest::newRow("Ctrl+W closes") << 2 << 2;
    QTest::newRow("Ctrl+Tab next") << 4 << 3;
    QTest::newRow("Ctrl+Shift+Tab previous") << 3 << 4;
    QTest::newRow("zero") << 0 << -1;
    QTest::newRow("six") << 6 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void TstDkWebviewRules::shortcutActions() {
    QFETCH(int, vkType);
    QFETCH(int, action);
    QCOMPARE(tabShortcutAction(vkType), action);
}

void TstDkWebviewRules::freezeSeconds_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("unset") << QByteArray() << 300;
    QTest::newRow("a minute") << QByteArray("60") << 60;
    QTest::newRow("spaces") << QByteArray(" 20 ") << 20;
    QTest::newRow("never") << QByteArray("0") << 0;
    QTest::newRow("negative") << QByteArray("-5") << 300;
    QTest::newRow("more than a day") << QByteArray("86401") << 300;
    QTest::newRow("not a number") << QByteArray("soon") << 300;
    QTest::newRow("fraction") << QByteArray("1.5") << 300;
}

void TstDkWebviewRules::freezeSeconds() {
    QFETCH(QByteArray, text);
    QFETCH(int, seconds);
    QCOMPARE(DkTabLifecycleRules::freezeSecondsFrom(text), seconds);
}

void TstDkWebviewRules::lifecycleTargets_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("current");
    QTest::addColumn<qint64>("backgroundMs");
    QTest::addColumn<qint64>("freezeAfterMs");
    QTest::addColumn<bool>("memoryShort");
    QTest::addColumn<int>("target");
    using namespace DkTabLifecycleRules;
    QTest::newRow("document tab long in the background")
        << 2 << false << qint64(300000) << qint64(300000) << false << int(Freeze);
    QTest::newRow("and memory short")
        << 2 << false << qint64(400000) << qint64(300000) << true << int(Discard);
    QTest::newRow("not long enough") << 2 << false << qint64(299999) << qint64(300000) << true
                                     << int(KeepActive);
    QTest::newRow("current tab") << 2 << true << qint64(900000) << qint64(300000) << true << int(KeepActive);
    QTest::newRow("home tab") << 0 << false << qint64(900000) << qint64(300000) << true << int(KeepActive);
    QTest::newRow("page tab") << 1 << false << qint64(900000) << qint64(300000) << true << int(KeepActive);
    QTest::newRow("never") << 2 << false << qint64(900000) << qint64(0) << true << int(KeepActive);
}

void TstDkWebviewRules::lifecycleTargets() {
    QFETCH(int, mode);
    QFETCH(bool, current);
    QFETCH(qint64, backgroundMs);
    QFETCH(qint64, freezeAfterMs);
    QFETCH(bool, memoryShort);
    QFETCH(int, target);
    QCOMPARE(int(DkTabLifecycleRules::targetFor(mode, current, backgroundMs, freezeAfterMs, memoryShort)),
             target);
}

void TstDkWebviewRules::engineAdviceLimitsTheTarget_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("recommended");
    QTest::addColumn<int>("limited");
    using namespace DkTabLifecycleRules;
    QTest::newRow("may go: discarded") << int(Discard) << 2 << int(Discard);
    QTest::newRow("form input: frozen at most") << int(Discard) << 1 << int(Freeze);
    QTest::newRow("form input, freeze asked") << int(Freeze) << 1 << int(Freeze);
    QTest::newRow("must keep running") << int(Discard) << 0 << int(KeepActive);
    QTest::newRow("must keep running, freeze asked") << int(Freeze) << 0 << int(KeepActive);
    QTest::newRow("advice never wakes more") << int(KeepActive) << 2 << int(KeepActive);
    QTest::newRow("unknown advice keeps it active") << int(Discard) << -1 << int(KeepActive);
}

void TstDkWebviewRules::engineAdviceLimitsTheTarget() {
    QFETCH(int, target);
    QFETCH(int, recommended);
    QFETCH(int, limited);
    QCOMPARE(int(DkTabLifecycleRules::limitedTo(DkTabLifecycleRules::Target(target), recommended)), limited);
}

void TstDkWebviewRules::memoryShort_data() {
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("available");
    QTest::addColumn<bool>("shortOfMemory");
    const quint64 gib = 1024ull * 1024 * 1024;
    QTest::newRow("plenty") << 16 * gib << 8 * gib << false;
    QTest::newRow("an eighth exactly") << 16 * gib << 2 * gib << false;
    QTest::newRow("below an eighth") << 16 * gib << 2 * gib - 1 << true;
    QTest::newRow("below 256 MiB on a small machine") << gib << 255 * 1024 * 1024ull << true;
    QTest::newRow("nothing known") << quint64(0) << quint64(0) << false;
}

void TstDkWebviewRules::memoryShort() {
    QFETCH(quint64, total);
    QFETCH(quint64, available);
    QFETCH(bool, shortOfMemory);
    QCOMPARE(DkTabLifecycleRules::isMemoryShort(total, available), shortOfMemory);
}

void TstDkWebviewRules::probeBackOff() {
    const QList<int> expected{1000, 2000, 4000, 8000, 16000, 30000, 30000};
    QList<int> delays;
    for (int attempt = 0; attempt < expected.size(); ++attempt)
        delays.append(DkTabLifecycleRules::probeDelayMs(attempt));
    QCOMPARE(delays, expected);
    QCOMPARE(DkTabLifecycleRules::probeDelayMs(1000), 30000);
}

void TstDkWebviewRules::probeBackOffAfterTheServiceCameBack_data() {
    QTest::addColumn<int>("lastAttempt");
    QTest::addColumn<qint64>("msSinceServiceBack");
    QTest::addColumn<int>("firstAttempt");
    QTest::newRow("the service never answered") << 3 << qint64(-1) << 0;
    QTest::newRow("an error page right after the reload") << 0 << qint64(200) << 1;
    QTest::newRow("again and again: the back-off goes on") << 4 << qint64(1500) << 5;
    QTest::newRow("just under the longest delay") << 2 << qint64(29999) << 3;
    QTest::newRow("long after: a new outage starts at 1 s") << 5 << qint64(30000) << 0;
}

void TstDkWebviewRules::probeBackOffAfterTheServiceCameBack() {
    QFETCH(int, lastAttempt);
    QFETCH(qint64, msSinceServiceBack);
    QFETCH(int, firstAttempt);
    QCOMPARE(DkTabLifecycleRules::firstProbeAttempt(lastAttempt, msSinceServiceBack), firstAttempt);
}

QTEST_GUILESS_MAIN(TstDkWebviewRules)
#include "tst_dkwebviewrules.moc"
