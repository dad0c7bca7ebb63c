// The error pages of the main window's tabs and of the login pages: a sentence for each class
// of engine error, the engine's code below it, and the whole text on the page at every size
// (the test runs at scale 1 and 2, see CMakeLists.txt). Grabs of the pages go to the
// temporary folder, for a person to look at.
#include "dkclientidentity.h"
#include "dkdisplayscale.h"
#include "dkerrorpage.h"
#include "dkfolders.h"
#include "dkloaderrormessage.h"
#include "dklogincontenttab.h"
#include "dklogincontentview.h"
#include "dkloginmainwindow.h"
#include "dkloginwebview.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QtTest>
#include <memory>

namespace {

// Everything the user must read or press lies inside page, at its full size.
QString clipped(QWidget* page) {
    const QRect area = page->rect();
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(page))
            continue;
        const QRect box(child->mapTo(page, QPoint(0, 0)), child->size());
        if (!area.contains(box))
            return QStringLiteral("%1 at %2,%3 %4x%5 is outside the page")
                .arg(QString::fromLatin1(child->metaObject()->className()))
                .arg(box.x())
                .arg(box.y())
                .arg(box.width())
                .arg(box.height());
        const auto* label = qobject_cast<const QLabel*>(child);
        if (!label || !label->wordWrap())
            continue;
        if (label->height() < label->heightForWidth(label->width()))
            return QStringLiteral("\"%1\" needs %2 px, has %3")
                .arg(label->text())
                .arg(label->heightForWidth(label->width()))
                .arg(label->height());
        // No piece of the text between two places where a line may break is wider than a line.
        const QString text = label->text();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        for (qsizetype from = 0, to = breaks.toNextBoundary(); to > 0;
             from = to, to = breaks.toNextBoundary()) {
            const QString piece = text.mid(from, to - from).trimmed().remove(QChar(0x200B));
            if (label->fontMetrics().horizontalAdvance(piece) > label->width())
                return QStringLiteral("\"%1\" is wider than its label (%2 px)")
                    .arg(piece)
                    .arg(label->width());
        }
    }
    return QString();
}

} // namespace

class TestDkErrorPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sentenceForEachClass_data();
    void sentenceForEachClass();
    void wholeTextOnThePage_data();
    void wholeTextOnThePage();
    void loginWindowAtItsSmallestFirstShow();
};

void TestDkErrorPages::initTestCase() {
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
    qInfo() << "dpiScaled(1)" << DkAllCommon::dpiScaled(1.0);
}

void TestDkErrorPages::sentenceForEachClass_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("sentence");
    const QString unreachable = QStringLiteral("无法连接到服务，请稍后重试");
    const QString offline = QStringLiteral("网络未连接，请检查网络后重试");
    const QString unknownName = QStringLiteral("找不到服务的地址，请检查网络设置");
    const QString reset = QStringLiteral("连接被中断，请重试");
    const QString certificate = QStringLiteral("服务的安全证书有问题，无法安全连接");
    const QString timeout = QStringLiteral("连接超时，请稍后重试");
    const QString general = QStringLiteral("网络连接异常，请稍后重试");
    QTest::newRow("CONNECTION_REFUSED") << -102 << unreachable;
    QTest::newRow("CONNECTION_FAILED") << -104 << unreachable;
    QTest::newRow("ADDRESS_UNREACHABLE") << -109 << unreachable;
    QTest::newRow("EMPTY_RESPONSE") << -324 << unreachable;
    QTest::newRow("INTERNET_DISCONNECTED") << -106 << offline;
    QTest::newRow("NETWORK_CHANGED") << -21 << offline;
    QTest::newRow("NAME_NOT_RESOLVED") << -105 << unknownName;
    QTest::newRow("NAME_RESOLUTION_FAILED") << -137 << unknownName;
    QTest::newRow("CONNECTION_RESET") << -101 << reset;
    QTest::newRow("CONNECTION_CLOSED") << -100 << reset;
    QTest::newRow("CONNECTION_ABORTED") << -103 << reset;
    QTest::newRow("CERT_AUTHORITY_INVALID") << -202 << certificate;
    QTest::newRow("CERT_DATE_INVALID") << -201 << certificate;
    QTest::newRow("SSL_PROTOCOL_ERROR") << -107 << certificate;
    QTest::newRow("SSL_VERSION_OR_CIPHER_MISMATCH") << -113 << certificate;
    QTest::newRow("TIMED_OUT") << -7 << timeout;
    QTest::newRow("CONNECTION_TIMED_OUT") << -118 << timeout;
    QTest::newRow("FAILED") << -2 << general;
    QTest::newRow("INVALID_RESPONSE") << -320 << general;
}

void TestDkErrorPages::sentenceForEachClass() {
    QFETCH(int, code);
    QFETCH(QString, sentence);
    QCOMPARE(DkLoadErrorMessage::sentenceFor(code), sentence);
    const QString engineText = QStringLiteral("net::ERR_") + QString::fromLatin1(QTest::currentDataTag());
    QCOMPARE(DkLoadErrorMessage::detailFor(code, engineText),
             QStringLiteral("%1 (%2)").arg(engineText).arg(code));
    QCOMPARE(DkLoadErrorMessage::detailFor(code, QString()), QStringLiteral("错误代码 (%1)").arg(code));
}

void TestDkErrorPages::wholeTextOnThePage_data() {
    QTest::addColumn<bool>("login");
    QTest::addColumn<QSize>("size"); // at 96 dpi, scaled here
    // The main window's tab area at its smallest first show (1019 x 652 less the strip), the
    // login window's page, and pages far smaller than any window makes.
    for (bool login : {false, true}) {
        const char* page = login ? "login" : "tab";
        QTest::addRow("%s 1018x608", page) << login << QSize(1018, 608);
        QTest::addRow("%s 574x400", page) << login << QSize(574, 400);
        QTest::addRow("%s 320x260", page) << login << QSize(320, 260);
        QTest::addRow("%s 200x300", page) << login << QSize(200, 300);
    }
}

void TestDkErrorPages::wholeTextOnThePage() {
    QFETCH(bool, login);
    QFETCH(QSize, size);
    QWidget host;
    host.resize(DkAllCommon::dpiScaled(size.width(), size.height()));
    std::unique_ptr<QWidget> page;
    QPushButton* retry = nullptr;
    if (login) {
        auto* errorPage = new DkErrorPage(&host, DkErrorPage::loginLook());
        errorPage->setLoadError(-105, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"));
        QCOMPARE(errorPage->message(), QStringLiteral("找不到服务的地址，请检查网络设置"));
        QCOMPARE(errorPage->detail(), QStringLiteral("net::ERR_NAME_NOT_RESOLVED (-105)"));
        retry = errorPage->retryButton();
        page.reset(errorPage);
    } else {
        auto* errorPage = new DkErrorPage(&host, DkErrorPage::tabLook());
        errorPage->setLoadError(-118, QStringLiteral("net::ERR_CONNECTION_TIMED_OUT"));
        QCOMPARE(errorPage->message(), QStringLiteral("连接超时，请稍后重试"));
        retry = errorPage->retryButton();
        page.reset(errorPage);
    }
    page->setGeometry(host.rect());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::sendPostedEvents();
    page->layout()->activate();
    const QString problem = clipped(page.get());
    const QString name =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    page->grab().save(QDir::temp().filePath(
        QStringLiteral("tst_dkerrorpages-%1-scale%2.png").arg(name).arg(DkAllCommon::dpiScaled(1.0))));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(retry->isVisible());
}

// The login window as it first shows on a 1366 x 768 screen (1019 x 652), its page failed.
void TestDkErrorPages::loginWindowAtItsSmallestFirstShow() {
    DkLoginMainWindow window(nullptr);
    window.showLoginWindow(QRect(QPoint(0, 0), DkAllCommon::dpiScaled(1366, 768)));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // 1019 x 652 at 96 dpi; at 2 the rule's 85 % of 1536 rounds to 1305.
    QVERIFY(qAbs(window.width() - DkAllCommon::dpiScaled(1019, 652).width()) <= 1);
    QVERIFY(qAbs(window.height() - DkAllCommon::dpiScaled(1019, 652).height()) <= 1);
    DkLoginWebView* view = window.contentView()->currentPage()->webView();
    view->receBrowserLoadError(-102, QStringLiteral("net::ERR_CONNECTION_REFUSED"));
    DkErrorPage* page = view->errorPage();
    QVERIFY(page && page->isVisible());
    QCoreApplication::sendPostedEvents();
    const QString problem = clipped(page);
    window.grab().save(QDir::temp().filePath(
        QStringLiteral("tst_dkerrorpages-login-window-scale%1.png").arg(DkAllCommon::dpiScaled(1.0))));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(page->message(), QStringLiteral("无法连接到服务，请稍后重试"));
    window.hide();
}

QTEST_MAIN(TestDkErrorPages)
#include "tst_dkerrorpages.moc"
