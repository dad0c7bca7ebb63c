// The web login flow of one view against a scripted core service: which steps run, what
// the user sees after each outcome, and which usage events and log lines it leaves.

#include "dkcirclewait.h"
#include "dkerrorpage.h"
#include "dkfakecef.h"
#include "dkfakecore.h"
#include "dkfolders.h"
#include "dklog.h"
#include "dklogintype.h"
#include "dkloginwebview.h"
#include "zebtesttallyevents.h"
#include "zebtesturlrecorder.h"

#include <QDesktopServices>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtTest>

Q_DECLARE_METATYPE(DkResponseBean<QStringList>)
Q_DECLARE_METATYPE(DkResponseBean<bool>)
Q_DECLARE_METATYPE(DkResponseBean<QString>)

namespace {

class FlowView final : public DkLoginWebView {
public:
    FlowView(QWidget* host, int type, DkFakeCore* core)
        : DkLoginWebView(host, type)
        , m_core(core) {}

protected:
    DkCore::IDkCoreServer* coreServer() const override { return m_core; }

private:
    DkFakeCore* m_core;
};

QString logText() {
    QFile file(DkAllCommon::getLogFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

DkResponseBean<QStringList> users(const QString& entry) {
    return {QString(), QString(), {entry}};
}

} // namespace

class TestDkLoginFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void verifyPath_data();
    void verifyPath();
    void randomCodeSignsIn();
    void dingTalkLeavesNoTrace();
    void spinnerRules();
    void workerOutlivesItsView();
    void popupGoesToTheDesktop();

private:
    FlowView* makeView(int type);

    DkFakeCore m_core;
    std::unique_ptr<QWidget> m_host;
    FlowView* m_view = nullptr;
};

void TestDkLoginFlow::initTestCase() {
    DkAllCommon::initRcc(QStringLiteral("1.5"));
}

void TestDkLoginFlow::init() {
    m_core.verifyAnswer = users(QStringLiteral("{\"userid\":\"12\",\"displayName\":\"李文\"}"));
    m_core.needTwiceAnswer = {};
    m_core.twiceUrlAnswer = {};
    m_core.loginAnswer = {QString(), QString(), true};
    m_core.registerAnswer = {QString(), QString(), true};
    m_core.holdCalls = false;
}

void TestDkLoginFlow::cleanup() {
    QThreadPool::globalInstance()->waitForDone();
    m_host.reset();
    m_view = nullptr;
}

FlowView* TestDkLoginFlow::makeView(int type) {
    m_host = std::make_unique<QWidget>();
    m_host->resize(574, 400);
    auto* layout = new QVBoxLayout(m_host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new FlowView(m_host.get(), type, &m_core);
    layout->addWidget(m_view);
    m_host->show();
    return m_view;
}

void TestDkLoginFlow::verifyPath_data() {
    QTest::addColumn<DkResponseBean<QStringList>>("verify");
    QTest::addColumn<DkResponseBean<bool>>("needTwice");
    QTest::addColumn<DkResponseBean<QString>>("twiceUrl");
    QTest::addColumn<DkResponseBean<bool>>("login");
    QTest::addColumn<DkResponseBean<bool>>("registration");
    QTest::addColumn<QStringList>("calls");
    // "success new|old", "load <url>" or "fail <code>|<text shown>"
    QTest::addColumn<QString>("outcome");

    const DkResponseBean<QStringList> twelve = users(QStringLiteral("{\"userid\":\"12\"}"));
    const DkResponseBean<bool> no{QString(), QString(), false};
    const DkResponseBean<bool> yes{QString(), QString(), true};
    const QString fallback = QStringLiteral("网络连接暂不可用，请稍后重试");
    const QStringList signIn{"verifySsid S1", "needTwiceVerify 12", "loginWithSsid S1"};

    QTest::newRow("signs in") << twelve << no << DkResponseBean<QString>{} << yes << yes << signIn
                              << "success old";
    QTest::newRow("numeric user id") << users(QStringLiteral("{\"userid\":12}")) << no
                                     << DkResponseBean<QString>{} << yes << yes << signIn << "success old";
    QTest::newRow("second check loads its page")
        << twelve << yes
        << DkResponseBean<QString>{QString(), QString(), "http://127.0.0.1:9/v1/secondcheck?ticket=T"} << yes
        << yes << QStringList{"verifySsid S1", "needTwiceVerify 12", "twiceVerifyUrl 12"}
        << "load http://127.0.0.1:9/v1/secondcheck?ticket=T";
    QTest::newRow("second check without a page")
        << twelve << yes << DkResponseBean<QString>{} << yes << yes
        << QStringList{"verifySsid S1", "needTwiceVerify 12", "twiceVerifyUrl 12"}
        << "fail TwiceVerifyEmpty|" + fallback;
    QTest::newRow("second check page refused")
        << twelve << yes << DkResponseBean<QString>{"InvalidSsid", "登录凭据无效或已过期", QString()} << yes
        << yes << QStringList{"verifySsid S1", "needTwiceVerify 12", "twiceVerifyUrl 12"}
        << QStringLiteral("fail InvalidSsid|登录凭据无效或已过期");
    QTest::newRow("check question fails")
        << twelve << DkResponseBean<bool>{"NetworkError", "", false} << DkResponseBean<QString>{} << yes
        << yes << QStringList{"verifySsid S1", "needTwiceVerify 12"} << "fail NetworkError|" + fallback;
    QTest::newRow("no users") << DkResponseBean<QStringList>{} << no << DkResponseBean<QString>{} << yes
                              << yes << QStringList{"verifySsid S1"} << "fail AuthUsersEmpty|" + fallback;
    QTest::newRow("banned user") << DkResponseBean<QStringList>{"UserIsBanned", "banned", {}} << no
                                 << DkResponseBean<QString>{} << yes << yes << QStringList{"verifySsid S1"}
                                 << QStringLiteral("fail UserIsBanned|账号涉嫌违规已被封号");
    QTest::newRow("unknown identity registers")
        << DkResponseBean<QStringList>{"needRigister", "not registered", {}} << no
        << DkResponseBean<QString>{} << yes << yes << QStringList{"verifySsid S1", "registerWithSsid S1"}
        << "success new";
    QTest::newRow("registration refused")
        << DkResponseBean<QStringList>{"needRigister", "", {}} << no << DkResponseBean<QString>{} << yes
        << DkResponseBean<bool>{"BadRequest", "identity already registered", false}
        << QStringList{"verifySsid S1", "registerWithSsid S1"}
        << "fail BadRequest|identity already registered";
    QTest::newRow("registration answers false")
        << DkResponseBean<QStringList>{"needRigister", "", {}} << no << DkResponseBean<QString>{} << yes << no
        << QStringList{"verifySsid S1", "registerWithSsid S1"} << "fail LoginFail|" + fallback;
    QTest::newRow("sign-in answers false")
        << twelve << no << DkResponseBean<QString>{} << no << yes << signIn << "fail LoginFail|" + fallback;
    QTest::newRow("sign-in refused, unknown code with a message")
        << twelve << no << DkResponseBean<QString>{}
        << DkResponseBean<bool>{"SomethingNew", "服务暂时不可用", false} << yes << signIn
        << QStringLiteral("fail SomethingNew|服务暂时不可用");
}

void TestDkLoginFlow::verifyPath() {
    QFETCH(DkResponseBean<QStringList>, verify);
    QFETCH(DkResponseBean<bool>, needTwice);
    QFETCH(DkResponseBean<QString>, twiceUrl);
    QFETCH(DkResponseBean<bool>, login);
    QFETCH(DkResponseBean<bool>, registration);
    QFETCH(QStringList, calls);
    QFETCH(QString, outcome);
    m_core.verifyAnswer = verify;
    m_core.needTwiceAnswer = needTwice;
    m_core.twiceUrlAnswer = twiceUrl;
    m_core.loginAnswer = login;
    m_core.registerAnswer = registration;
    const QStringList before = m_core.calls();
    const int eventsBefore = zebTallyEvents(QStringLiteral("login_")).size();

    FlowView* view = makeView(LoginWeChat);
    auto cloud = DkFakeCef::instance().cloudOf(view);
    view->receLoadUrl(QStringLiteral("http://127.0.0.1:9/v1/qrcodelogin"));
    view->receBrowserLoadEnd();
    QVERIFY(!view->waitWidget()->isVisible());

    QSignalSpy successes(view, &DkLoginBaseView::sendLoginSuccess);
    QSignalSpy failures(view, &DkLoginBaseView::sendLoginFail);
    QSignalSpy loads(view, &DkLoginBaseView::sendLoadUrl);
    view->receVerifyCallback(QStringLiteral("S1"));
    QVERIFY(view->waitWidget()->isVisible());
    QVERIFY(!view->loginStart().isNull());
    // The page finishing a load meanwhile does not take the spinner away.
    view->receBrowserLoadEnd();
    QVERIFY(view->waitWidget()->isVisible());
    QTRY_COMPARE(successes.size() + failures.size() + loads.size(), 1);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(m_core.calls().mid(before.size()), calls);

    const QList<ZebTallyEvent> events = zebTallyEvents(QStringLiteral("login_")).mid(eventsBefore);
    if (outcome.startsWith(QLatin1String("success"))) {
        QCOMPARE(successes.size(), 1);
        QVERIFY(view->waitWidget()->isVisible());
        QVERIFY(!view->errorPage());
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().name, QStringLiteral("login_success"));
        QCOMPARE(events.first().pairs.value("type"), QStringLiteral("wechat"));
        QCOMPARE(events.first().pairs.value("new"),
                 outcome.endsWith(QLatin1String("new")) ? "true" : "false");
        QVERIFY(events.first().pairs.contains("duration"));
    } else if (outcome.startsWith(QLatin1String("load "))) {
        QCOMPARE(loads.size(), 1);
        QCOMPARE(cloud->loaded.last(), outcome.mid(5));
        QCOMPARE(view->url(), outcome.mid(5));
        // A new page ends the step: its load takes the spinner away.
        QVERIFY(view->waitWidget()->isVisible());
        view->receBrowserLoadEnd();
        QVERIFY(!view->waitWidget()->isVisible());
        QVERIFY(events.isEmpty());
    } else {
        const QStringList parts = outcome.mid(5).split(QLatin1Char('|'));
        QCOMPARE(failures.size(), 1);
        QVERIFY(!view->waitWidget()->isVisible());
        QVERIFY(view->errorPage() && view->errorPage()->isVisible());
        QCOMPARE(view->errorPage()->message(), parts.at(1));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().name, QStringLiteral("login_fail"));
        QCOMPARE(events.first().pairs.value("type"), QStringLiteral("wechat"));
        QCOMPARE(events.first().pairs.value("errorcode"), parts.at(0));
        QVERIFY(logText().contains(QStringLiteral("wechat login failed : ") + parts.at(0) + QLatin1Char(' ') +
                                   failures.first().at(1).toString()));
    }
    // The secrets of the sign-in stay out of the log.
    QVERIFY(!logText().contains(QLatin1String("S1")));
}

void TestDkLoginFlow::randomCodeSignsIn() {
    FlowView* view = makeView(LoginZeb);
    QVERIFY(view->loginStart().isNull());
    const int eventsBefore = zebTallyEvents(QStringLiteral("login_")).size();

    m_core.loginAnswer = {QStringLiteral("UserIsBanned"), QString(), false};
    view->receLoginCallback(QStringLiteral("R1"));
    QVERIFY(view->waitWidget()->isVisible());
    const QDateTime started = view->loginStart();
    QVERIFY(!started.isNull());
    QTRY_VERIFY(view->errorPage() && view->errorPage()->isVisible());
    QCOMPARE(view->errorPage()->message(), QStringLiteral("账号涉嫌违规已被封号"));
    QVERIFY(logText().contains(QStringLiteral("email login failed : UserIsBanned ")));

    // The next code of the same view keeps the attempt's start.
    m_core.loginAnswer = {QString(), QString(), true};
    QSignalSpy successes(view, &DkLoginBaseView::sendLoginSuccess);
    view->receLoginCallback(QStringLiteral("R2"));
    QCOMPARE(view->loginStart(), started);
    QTRY_COMPARE_WITH_TIMEOUT(successes.size(), 1, 10000);
    QVERIFY(m_core.calls().endsWith(QStringLiteral("loginWithRandCode R2")));
    // The event is sent by the view once the signal has reached it.
    QTRY_COMPARE(zebTallyEvents(QStringLiteral("login_")).mid(eventsBefore).size(), 2);
    const QList<ZebTallyEvent> events = zebTallyEvents(QStringLiteral("login_")).mid(eventsBefore);
    QCOMPARE(events.at(0).name, QStringLiteral("login_fail"));
    QCOMPARE(events.at(0).pairs.value("type"), QStringLiteral("phone(email)"));
    QCOMPARE(events.at(1).name, QStringLiteral("login_success"));
    QCOMPARE(events.at(1).pairs.value("type"), QStringLiteral("phone(email)"));
    QCOMPARE(events.at(1).pairs.value("new"), QStringLiteral("false"));
    QVERIFY(!logText().contains(QLatin1String("R1")));
}

void TestDkLoginFlow::dingTalkLeavesNoTrace() {
    FlowView* view = makeView(LoginDing);
    const int eventsBefore = zebTallyEvents(QStringLiteral("login_")).size();
    const QString logBefore = logText();

    m_core.verifyAnswer = {QStringLiteral("permissionDenied"), QString(), {}};
    view->receVerifyCallback(QStringLiteral("D1"));
    QTRY_VERIFY(view->errorPage() && view->errorPage()->isVisible());
    QCOMPARE(view->errorPage()->message(), QStringLiteral("请使用企业管理员账号登录"));

    m_core.verifyAnswer = users(QStringLiteral("{\"userid\":\"4\"}"));
    QSignalSpy successes(view, &DkLoginBaseView::sendLoginSuccess);
    view->receVerifyCallback(QStringLiteral("D2"));
    QTRY_COMPARE_WITH_TIMEOUT(successes.size(), 1, 10000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(zebTallyEvents(QStringLiteral("login_")).size(), eventsBefore);
    QVERIFY(!logText().mid(logBefore.size()).contains(QLatin1String("login failed")));
}

void TestDkLoginFlow::spinnerRules() {
    FlowView* view = makeView(LoginQQ);
    auto cloud = DkFakeCef::instance().cloudOf(view);
    m_core.authUrl = {QString(), QString(),
                      QStringLiteral("http://127.0.0.1:9/v1/oauth/qq?state=1&callback=client")};
    view->start();
    // The QQ page hides the spinner as soon as its address is set.
    QTRY_COMPARE(cloud->loaded.size(), 1);
    QCOMPARE(cloud->loaded.first(), m_core.authUrl.data);
    QVERIFY(!view->waitWidget()->isVisible());
    QCOMPARE(cloud->parent, view->winId());

    // A sign-in step keeps the spinner through page events; a new page ends the step, and
    // any address but QQ's keeps the spinner until that page has loaded.
    m_core.holdCalls = true;
    QSignalSpy successes(view, &DkLoginBaseView::sendLoginSuccess);
    view->receLoginCallback(QStringLiteral("Q1"));
    QVERIFY(view->waitWidget()->isVisible());
    QVERIFY(view->keepsWait());
    view->receBrowserLoadEnd();
    QVERIFY(view->waitWidget()->isVisible());
    view->receLoadBigWebviewUrl(QStringLiteral("http://127.0.0.1:9/v1/other"));
    QVERIFY(!view->keepsWait());
    QVERIFY(view->waitWidget()->isVisible());
    view->receBrowserLoadEnd();
    QVERIFY(!view->waitWidget()->isVisible());
    QVERIFY(m_core.entered.tryAcquire(1, 10000));
    m_core.holdCalls = false;
    m_core.release.release();
    QTRY_COMPARE_WITH_TIMEOUT(successes.size(), 1, 10000);

    // A load error shows a sentence for its class, the engine's text and code below it.
    view->receBrowserLoadError(-102, QStringLiteral("net::ERR_CONNECTION_REFUSED"));
    QVERIFY(view->errorPage()->isVisible());
    QCOMPARE(view->errorPage()->message(), QStringLiteral("无法连接到服务，请稍后重试"));
    QCOMPARE(view->errorPage()->detail(), QStringLiteral("net::ERR_CONNECTION_REFUSED (-102)"));
    // The engine's own error document that follows does not take the panel away; the next
    // address this view loads does.
    view->receBeforeBrowse();
    QVERIFY(view->errorPage()->isVisible());
    view->receLoadUrl(QStringLiteral("http://127.0.0.1:9/v1/oauth/qq?state=2"));
    view->receBeforeBrowse();
    QVERIFY(!view->errorPage()->isVisible());
    view->receBrowserLoadError(-102, QStringLiteral("net::ERR_CONNECTION_REFUSED"));
    QVERIFY(view->errorPage()->isVisible());
    // Nor does the end of that document's load; the end of the next page's load does.
    view->receBrowserLoadEnd();
    QVERIFY(view->errorPage()->isVisible());
    view->receLoadUrl(QStringLiteral("http://127.0.0.1:9/v1/oauth/qq?state=3"));
    view->receBrowserLoadEnd();
    QVERIFY(!view->errorPage()->isVisible());
    view->receBrowserLoadError(-102, QStringLiteral("net::ERR_CONNECTION_REFUSED"));
    view->receBrowserCreated();
    QVERIFY(!view->errorPage()->isVisible());
    view->receBrowserLoadError(-2, QString());
    QCOMPARE(view->errorPage()->message(), QStringLiteral("网络连接异常，请稍后重试"));
    QCOMPARE(view->errorPage()->detail(), QStringLiteral("错误代码 (-2)"));
    // A sign-in failure's message has no code below it.
    view->receLoginFail(QStringLiteral("unKnownError"), QString());
    QCOMPARE(view->errorPage()->detail(), QString());

    // The retry button fetches a new login page.
    const int calls = m_core.calls().count(QStringLiteral("authUrl1"));
    const int loads = cloud->loaded.size();
    QTest::mouseClick(view->errorPage()->retryButton(), Qt::LeftButton);
    QTRY_COMPARE(cloud->loaded.size(), loads + 1);
    QCOMPARE(m_core.calls().count(QStringLiteral("authUrl1")), calls + 1);

    // The spinner covers the page whatever its size.
    m_host->resize(700, 500);
    QTRY_COMPARE(view->waitWidget()->size(), view->size());
    QCOMPARE(cloud->size, view->size());

    // A login page address the core refuses fails with the core's message.
    m_core.authUrl = {QStringLiteral("NetworkError"), QString(), QString()};
    view->start();
    QTRY_VERIFY(view->errorPage()->isVisible() && !view->waitWidget()->isVisible());
    QCOMPARE(view->errorPage()->message(), QStringLiteral("网络连接暂不可用，请稍后重试"));
}

void TestDkLoginFlow::workerOutlivesItsView() {
    FlowView* view = makeView(LoginWeChat);
    const int eventsBefore = zebTallyEvents(QStringLiteral("login_")).size();
    QPointer<FlowView> guard(view);
    m_core.holdCalls = true;
    view->receVerifyCallback(QStringLiteral("W1"));
    QVERIFY(m_core.entered.tryAcquire(1, 10000));
    // The host goes (and the view with it) while the worker waits for the core.
    m_host.reset();
    QVERIFY(guard.isNull());
    m_core.holdCalls = false;
    m_core.release.release(10);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The worker ran to its end (verify, check, sign-in) and reported to nobody.
    QVERIFY(m_core.calls().endsWith(QStringLiteral("loginWithSsid W1")));
    QCOMPARE(zebTallyEvents(QStringLiteral("login_")).size(), eventsBefore);
    m_core.release.acquire(m_core.release.available());
}

void TestDkLoginFlow::popupGoesToTheDesktop() {
    FlowView* view = makeView(LoginZeb);
    ZebTestUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    bool dealed = false;
    view->receBrowserPopup(QStringLiteral("https://www.example.com/terms"), dealed);
    QVERIFY(dealed);
    QCOMPARE(recorder.urls(), QList<QUrl>{QUrl(QStringLiteral("https://www.example.com/terms"))});
    // Anything else is no web page: refused, and still no pop-up.
    dealed = false;
    view->receBrowserPopup(QStringLiteral("file:///etc/passwd"), dealed);
    QVERIFY(dealed);
    QCOMPARE(recorder.urls().size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

QTEST_MAIN(TestDkLoginFlow)
#include "tst_dkloginflow.moc"
