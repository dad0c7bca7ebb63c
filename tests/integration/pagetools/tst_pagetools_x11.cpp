// The page tools of a document tab in the real engine, on the X display: the find bar
// searches a served page and its frame, driven with the keyboard as a user would.
#include "dkcefloader.h"
#include "dkclientidentity.h"
#include "dkfindbar.h"
#include "dkfolders.h"
#include "dklumowebview.h"
#include "dkpagetools.h"
#include "dkpreferences.h"
#include "dkwebviewtab.h"
#include "dkzoomindicator.h"
#include "zebtesthttpserver.h"
#include "zebtesturlrecorder.h"
#include "zebtestwebengine.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Null when the ancestor is null or holds no web view yet. Tests that have just loaded a tab poll
// this until a view turns up.
QWebEngineView* browserIn(QWidget* ancestor) {
    return ancestor ? ancestor->findChild<QWebEngineView*>() : nullptr;
}

// Makes the asynchronous call look synchronous: qWaitFor runs the event loop until the callback
// has set the flag. A timeout gives an invalid QVariant, which the callers' conversions turn into
// false, 0 or an empty text, so their checks fail or poll again.
QVariant run(QWebEngineView* view, const QString& js) {
    // Result and flag are shared with the callback, so an answer that arrives after the timeout
    // still writes to live memory and not to a stack frame that is gone.
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    view->page()->runJavaScript(js, [result, done](const QVariant& value) {
        *result = value;
        *done = true;
    });
    return QTest::qWaitFor([&] { return *done; }, kZebEngineTimeoutMs) ? *result : QVariant();
}

/** Right-clicks the middle of the element that selector names and returns the menu that opens. */
QMenu* contextMenuAt(QWebEngineView* view, const QString& selector) {
    // The selector is pasted between single quotes, so it must not contain one itself. If it
    // matches nothing, the script throws, the list comes back empty and the size check below
    // returns null.
    const QVariantList box =
        run(view, QStringLiteral("(function(){var r=document.querySelector('%1').getBoundingClientRect();"
                                 "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                      .arg(selector))
            .toList();
    if (box.size() != 2)
        return nullptr;
    // The script answers in CSS pixels relative to the viewport, the click needs widget pixels. At
    // 110 % a middle at CSS x = 200 is clicked at 220.
    const QPoint at(qRound(box.at(0).toDouble() * view->zoomFactor()),
                    qRound(box.at(1).toDouble() * view->zoomFactor()));
    // The engine takes its input through the view's focus proxy; the view itself is just the
    // fallback when there is no proxy.
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(input, Qt::RightButton, Qt::NoModifier, at);
    // The menu opens some time after the click, because the engine first has to report what lies
    // under the pointer. A test that expects no menu therefore spends the full ten seconds here.
    const bool shown = QTest::qWaitFor(
        [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 10000);
    return shown ? qobject_cast<QMenu*>(QApplication::activePopupWidget()) : nullptr;
}

// Separators become "-", so comparing two lists checks the grouping and order of the entries as
// well as their texts.
QStringList labelsOf(QMenu* menu) {
    QStringList labels;
    for (QAction* action : menu->actions())
        labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return labels;
}

/** Calls answer with each modal widget that comes up until it returns true. */
void answerModal(std::function<bool(QWidget*)> answer) {
    // Arm this before the call that opens the dialog: a modal dialog may block that call, and the
    // timer then fires inside the dialog's own event loop. Answers that capture locals by
    // reference must have run before the test function returns.
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        // An answer of false leaves the timer running, so a modal widget of another type, or one
        // that is not ready yet, is looked at again 50 ms later.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && answer(modal))
            timer->deleteLater();
    });
    timer->start();
}

// Needs the pdftotext program on the path; "-" sends its text to standard output. simplified()
// turns line breaks into single spaces, so a phrase wrapped in the PDF can still be found. A
// failed run returns its message as the text, which then shows up in the test's output.
QString pdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000))
        return QStringLiteral("pdftotext did not finish");
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
}

// The tests count these words: alpha stands here three times, beta and gamma once. The ids and the
// one div are the targets of the context menu tests, so a change here has to be matched in the
// expected rows.
const QByteArray DocumentPage = "<html><head><title>Quarterly report</title></head><body>"
                                "<p>alpha beta alpha gamma alpha</p>"
                                "<iframe src=\"/frame\" width=\"400\" height=\"80\"></iframe>"
                                "<p><a id=\"web\" href=\"https://example.com/docs\">web link</a> "
                                "<a id=\"mail\" href=\"mailto:a@example.com\">mail link</a></p>"
                                "<p><img id=\"pic\" src=\"/pic.png\" width=\"60\" height=\"40\"></p>"
                                "<p id=\"words\">some words to select</p>"
                                "<div style=\"height: 300px\"></div></body></html>";
// Brings the fourth alpha and the sole delta. Setup also looks for delta to know that the frame
// has loaded.
const QByteArray FramePage = "<html><body><p>delta alpha</p></body></html>";

} // namespace

// Qt Test runs the slots in the order they are declared, and most of them share m_tab. A test that
// changes the zoom therefore puts it back to 100 %, and dialogs and menus are closed before the
// next test starts.
class TstPageTools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void findMatches_data();
    void findMatches();
    void findWalksTheMatches();
    void escapeClosesAndGivesThePageTheKeyboard();
    void zoomByKeysAndWheel();
    void zoomIsKeptPerKind();
    void saveAsPdfWritesThePage();
    void printShowsThePrintDialog();
    void pageTabsArePrintedNot();
    void contextMenuPerTarget_data();
    void contextMenuPerTarget();
    void contextMenuCommands();
    void homeTabMenuHasNoPrinting();

private:
    void grab(const QString& name) const;
    /** Types text into a freshly opened find bar and waits for its count. */
    QString findByKeyboard(const QString& text);
    // The " / m" that findByKeyboard waits a little longer for (answers to shorter texts come first).
    QString m_expected;
    /** The active match of "n / m". */
    static int activeOf(const QString& matches) { return matches.section(QLatin1Char('/'), 0, 0).toInt(); }

    ZebTestHttpServer m_server;
    // Receives the saved PDF and image; the folder is removed together with the test object.
    QTemporaryDir m_files;
    // The PNG exactly as served, kept so that the saved file can be compared with it byte for
    // byte.
    QByteArray m_picture;
    QString m_shots;
    // Has no parent widget: created in initTestCase and deleted in cleanupTestCase.
    DkWebviewTab* m_tab = nullptr;
};

void TstPageTools::initTestCase() {
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
    m_shots =
        qEnvironmentVariable("ZEB_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/screenshots/pagetools");
    QVERIFY(QDir().mkpath(m_shots));
    QVERIFY(m_server.start());
    m_server.routeHtml("/doc", DocumentPage);
    m_server.routeHtml("/frame", FramePage);
    // The size equals the width and height attributes in DocumentPage, and contextMenuCommands
    // expects the same 60 x 40 on the clipboard.
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    m_picture = png.data();
    m_server.route("/pic.png", ZebTestHttpServer::reply(m_picture, "image/png"));
    // Any result other than -1 ends the setup here, before a tab is created.
    QCOMPARE(DkCefLoader::instance().init(), -1);

    m_tab = new DkWebviewTab(nullptr, m_server.url(QStringLiteral("/doc")), 2,
                             QStringLiteral("Quarterly report"), TabWord, nullptr);
    m_tab->setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(40, 40, -40, -40));
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab));
    m_tab->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_tab));
    m_tab->loadPage();
    QSignalSpy loaded(m_tab, &DkWebviewTab::sendFirstLoadDone);
    QVERIFY(loaded.wait(kZebEngineTimeoutMs));
    // The view is polled for even after the load signal, since the scripts below need a page to
    // run in.
    QTRY_VERIFY_WITH_TIMEOUT(browserIn(m_tab), kZebEngineTimeoutMs);
    // The frame loads separately from the page around it. Searching before its text is there would
    // miss one alpha and give 3 instead of 4. The script can look inside because both pages come
    // from the same server.
    QTRY_VERIFY_WITH_TIMEOUT(
        run(browserIn(m_tab), QStringLiteral("document.querySelector('iframe').contentDocument"
                                             " && document.querySelector('iframe').contentDocument"
                                             ".body.textContent.indexOf('delta') >= 0"))
            .toBool(),
        kZebEngineTimeoutMs);
}

// The tab goes first, while the engine its view depends on is still up. This also runs when the
// setup failed early; deleting the null pointer then does nothing.
void TstPageTools::cleanupTestCase() {
    delete m_tab;
    DkCefLoader::instance().uninit();
}

// Window 0 means the whole screen, so menus and other popups with windows of their own are in the
// picture. The result of save() is not checked: a missing screenshot fails no test.
void TstPageTools::grab(const QString& name) const {
    QCoreApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(m_shots + QLatin1Char('/') + name +
                                                         QStringLiteral(".png"));
}

// Returns the bar's "n / m", or a short text naming the step that failed, which the caller's
// comparison then reports. Set m_expected before calling, as the last wait depends on it.
QString TstPageTools::findByKeyboard(const QString& text) {
    DkFindBar* bar = m_tab->pageTools()->findBar();
    // The shortcut goes to whatever has the keyboard, which may be the page or, with the bar still
    // open from the previous search, its text field.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_tab, Qt::Key_F,
                    Qt::ControlModifier);
    // Checked without waiting: the bar has to be open and its field focused by the time the key
    // press has been handled.
    if (!bar->isVisible())
        return QStringLiteral("not open");
    auto* field = bar->findChild<QLineEdit*>();
    if (QApplication::focusWidget() != field)
        return QStringLiteral("field without the keyboard");
    // Empties the field of the previous search text. The count must vanish with it at once, or the
    // wait below would take the old count for the new answer.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    if (!bar->matchesText().isEmpty())
        return QStringLiteral("count left from before");
    QTest::keyClicks(field, text);
    // Each key searches again; the answers come in order, the last one for the whole text.
    if (!QTest::qWaitFor([&] { return !bar->matchesText().isEmpty(); }, kZebEngineTimeoutMs))
        return QStringLiteral("no result");
    // The caller compares what is shown once the expected count came, or after a while.
    QTest::qWait(300);
    (void)QTest::qWaitFor([&] { return bar->matchesText().endsWith(m_expected); }, 10000);
    // Returned even if the expected total did not come, so the caller's message shows the count
    // that was really there.
    return bar->matchesText();
}

void TstPageTools::findMatches_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("none") << QStringLiteral("zzz") << 0;
    QTest::newRow("one") << QStringLiteral("gamma") << 1;
    // Three in the page's first paragraph and one in the frame.
    QTest::newRow("many, one of them in the frame") << QStringLiteral("alpha") << 4;
    QTest::newRow("only in the frame") << QStringLiteral("delta") << 1;
    QTest::newRow("case does not matter") << QStringLiteral("ALPHA") << 4;
}

void TstPageTools::findMatches() {
    QFETCH(QString, text);
    QFETCH(int, count);
    // The slash and spaces make the whole total count: "1 / 21" ends with "1" but not with " / 1".
    m_expected = QStringLiteral(" / %1").arg(count);
    const QString matches = findByKeyboard(text);
    QVERIFY2(matches.endsWith(m_expected), qPrintable(matches));
    // The search goes on from where the page's selection is: any match may be the active one.
    const int active = activeOf(matches);
    // Without a match the position must be 0, as in "0 / 0"; otherwise it lies between 1 and the
    // total.
    QVERIFY2(count == 0 ? active == 0 : active >= 1 && active <= count, qPrintable(matches));
    if (QByteArray(QTest::currentDataTag()).startsWith("many"))
        grab(QStringLiteral("find-bar"));
}

void TstPageTools::findWalksTheMatches() {
    m_expected = QStringLiteral(" / 4");
    const QString first = findByKeyboard(QStringLiteral("alpha"));
    QVERIFY2(first.endsWith(m_expected), qPrintable(first));
    const int active = activeOf(first);
    // Wraps the position into 1 to 4: n = 4 gives 7 % 4 + 1 = 4, and n = 5 gives 8 % 4 + 1 = 1.
    // The checks below can thus add steps to any starting match.
    const auto shown = [](int n) { return QStringLiteral("%1 / 4").arg((n + 3) % 4 + 1); };
    DkFindBar* bar = m_tab->pageTools()->findBar();
    auto* field = bar->findChild<QLineEdit*>();
    // Return and Enter go forward, Shift+Return goes back. The new position is awaited after each
    // key, because the engine answers later.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(bar->matchesText(), shown(active + 1), kZebEngineTimeoutMs);
    QTest::keyClick(field, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(bar->matchesText(), shown(active + 2), kZebEngineTimeoutMs);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(bar->matchesText(), shown(active + 1), kZebEngineTimeoutMs);
    // The buttons do the same; after the last match comes the first.
    for (int step = 2; step <= 5; ++step) {
        // Button 1 is next and button 0 previous, in the order findChildren lists them. The loop
        // starts from active + 1 and clicks four times, a full round, so it passes from the last
        // match to the first wherever it began.
        bar->findChildren<QToolButton*>().at(1)->click();
        QTRY_COMPARE_WITH_TIMEOUT(bar->matchesText(), shown(active + step), kZebEngineTimeoutMs);
    }
    // One step back from active + 5 is active + 4, which wraps to the match the test started on.
    bar->findChildren<QToolButton*>().at(0)->click();
    QTRY_COMPARE_WITH_TIMEOUT(bar->matchesText(), shown(active + 4), kZebEngineTimeoutMs);
}

void TstPageTools::escapeClosesAndGivesThePageTheKeyboard() {
    m_expected = QStringLiteral(" / 1");
    // The word occurs once, so the position is known too and the whole text can be compared.
    QCOMPARE(findByKeyboard(QStringLiteral("beta")), QStringLiteral("1 / 1"));
    DkFindBar* bar = m_tab->pageTools()->findBar();
    QTest::keyClick(bar->findChild<QLineEdit*>(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QWebEngineView* view = browserIn(m_tab);
    // isAncestorOf does not count the view itself: the focus has to be on a widget inside it,
    // where the engine receives keys.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()),
                             kZebEngineTimeoutMs);
    // The search ended: the page's selection is the last match, not highlighted matches.
    QTRY_COMPARE_WITH_TIMEOUT(run(view, QStringLiteral("window.getSelection().toString()")).toString(),
                              QStringLiteral("beta"), kZebEngineTimeoutMs);
}

namespace {

/** The browser's zoom in percent, as the engine holds it. */
int zoomOf(QWebEngineView* view) {
    // Rounded because a factor such as 1.1 has no exact binary form, and times 100 it need not be
    // exactly 110.
    return qRound(view->zoomFactor() * 100);
}

// Builds a wheel event over the middle of the target, with Ctrl held and no pixel delta. Qt gives
// the angle in eighths of a degree, so 120 is one notch of a usual wheel and 60 half of one;
// positive values turn away from the user.
void ctrlWheel(QWidget* target, int delta) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace

void TstPageTools::zoomByKeysAndWheel() {
    QWebEngineView* view = browserIn(m_tab);
    DkPageTools* tools = m_tab->pageTools();
    view->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()));
    QWidget* input = QApplication::focusWidget();
    // The steps below are counted from 100 %, so earlier tests must have left the zoom there.
    QCOMPARE(zoomOf(view), 100);

    // The levels expected from here are 100, 110, 125, then back to 110 and, with Ctrl+0, to 100.
    QTest::keyClick(input, Qt::Key_Plus, Qt::ControlModifier);
    QTRY_COMPARE(zoomOf(view), 110);
    QVERIFY(tools->zoomIndicator()->isVisible());
    QCOMPARE(tools->zoomIndicator()->text(), QStringLiteral("110 %"));
    // Ctrl with the equals key zooms in as well, which spares the user Shift on layouts where plus
    // shares that key.
    QTest::keyClick(input, Qt::Key_Equal, Qt::ControlModifier);
    // At 125 % the page is about 1 / 1.25 = 80 % of the view's width in CSS pixels, at 110 % about
    // 91 %. The limit of 0.85 below tells the two apart.
    QTRY_COMPARE(zoomOf(view), 125);
    // The page is laid out again at the new size (its text grows wider).
    QTRY_VERIFY_WITH_TIMEOUT(run(view, QStringLiteral("window.innerWidth")).toInt() < view->width() * 0.85,
                             kZebEngineTimeoutMs);
    QTest::qWait(300); // painted
    grab(QStringLiteral("zoom-indicator"));
    QTest::keyClick(input, Qt::Key_Minus, Qt::ControlModifier);
    QTRY_COMPARE(zoomOf(view), 110);
    QTest::keyClick(input, Qt::Key_0, Qt::ControlModifier);
    QTRY_COMPARE(zoomOf(view), 100);
    QCOMPARE(tools->zoomIndicator()->text(), QStringLiteral("100 %"));

    // The wheel with Ctrl: a notch is a step, small touchpad steps add up; the page does not scroll.
    ctrlWheel(input, 120);
    QTRY_COMPARE(zoomOf(view), 110);
    // Half a notch down must change nothing yet, so the level is read at once. The second half
    // completes -120 and takes one step, from 110 to 100.
    ctrlWheel(input, -60);
    QCOMPARE(tools->zoomPercent(), 110);
    ctrlWheel(input, -60);
    QTRY_COMPARE(zoomOf(view), 100);

    // The limits hold.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(input, Qt::Key_Minus, Qt::ControlModifier);
    // The presses go on after the limit is reached, so this checks that the level stays at 25 and
    // neither falls further nor wraps; the same goes for 500 below.
    QTRY_COMPARE(zoomOf(view), 25);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(input, Qt::Key_Plus, Qt::ControlModifier);
    QTRY_COMPARE(zoomOf(view), 500);
    // The indicator has to hide by itself some time after the last change.
    QTRY_VERIFY_WITH_TIMEOUT(!tools->zoomIndicator()->isVisible(), 5000);
    QTest::keyClick(input, Qt::Key_0, Qt::ControlModifier);
    QTRY_COMPARE(zoomOf(view), 100);
}

void TstPageTools::zoomIsKeptPerKind() {
    QWebEngineView* view = browserIn(m_tab);
    QTest::keyClick(view->focusProxy() ? view->focusProxy() : view, Qt::Key_Plus, Qt::ControlModifier);
    QTRY_COMPARE(zoomOf(view), 110);
    // The level is in the preferences as soon as the zoom has changed. The default is empty, so a
    // key that was not written fails the comparison.
    QCOMPARE(DkAllCommon::getPreference("zoomPercent.2", ""), QByteArray("110"));

    // Another tab of the same kind opens at that level, one of another kind at 100 %.
    const auto open = [this](DkTabKind kind) {
        // The spy exists before loadPage, so an early signal is not lost. The result of the wait
        // is not used: if the load fails, the checks on the returned tab do. The unique_ptr
        // deletes the tab at the end of the test.
        auto* tab = new DkWebviewTab(nullptr, m_server.url(QStringLiteral("/doc")), 2,
                                     QStringLiteral("Other"), kind, nullptr);
        tab->resize(800, 600);
        tab->show();
        QSignalSpy loaded(tab, &DkWebviewTab::sendFirstLoadDone);
        tab->loadPage();
        loaded.wait(kZebEngineTimeoutMs);
        return std::unique_ptr<DkWebviewTab>(tab);
    };
    const std::unique_ptr<DkWebviewTab> word = open(TabWord);
    QTRY_VERIFY_WITH_TIMEOUT(browserIn(word.get()), kZebEngineTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(zoomOf(browserIn(word.get())), 110, kZebEngineTimeoutMs);
    const std::unique_ptr<DkWebviewTab> sheet = open(TabExcel);
    QTRY_VERIFY_WITH_TIMEOUT(browserIn(sheet.get()), kZebEngineTimeoutMs);
    // 100 is also the level a new view starts with, so an immediate comparison would prove little.
    // The pause gives a level wrongly taken from the other kind time to arrive.
    QTest::qWait(200);
    QCOMPARE(zoomOf(browserIn(sheet.get())), 100);

    // A discarded tab comes back at its level.
    DkLumoWebview* webview = word->webview();
    // Qt WebEngine discards a page only while it is not visible, so the tab has to count as hidden
    // before state 2 is asked for. Showing it again must bring it back to state 0, active, without
    // further help.
    webview->setHiddenInBackground(true);
    QVERIFY(webview->setLifecycleState(2));
    webview->setHiddenInBackground(false);
    QTRY_COMPARE_WITH_TIMEOUT(webview->lifecycleState(), 0, kZebEngineTimeoutMs);
    // A title read by script shows that the page has really been loaded again; the zoom is
    // compared after that. The view is looked up afresh on each try.
    QTRY_VERIFY_WITH_TIMEOUT(run(browserIn(word.get()), QStringLiteral("document.title")).toString() ==
                                 QStringLiteral("Quarterly report"),
                             kZebEngineTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(zoomOf(browserIn(word.get())), 110, kZebEngineTimeoutMs);

    // The other tabs may have taken the activation, and Ctrl+0 has to reach this one. The reset
    // also replaces the stored 110, so the tests that follow start from 100 %.
    m_tab->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_tab));
    QTest::keyClick(view->focusProxy() ? view->focusProxy() : view, Qt::Key_0, Qt::ControlModifier);
    QTRY_COMPARE(zoomOf(view), 100);
}

void TstPageTools::saveAsPdfWritesThePage() {
    DkPageTools* tools = m_tab->pageTools();
    QVERIFY(tools->canPrint());
    const QString target = m_files.filePath(QStringLiteral("saved.pdf"));
    QString proposed;
    // Armed before saveAsPdf() below, which brings up the file dialog.
    answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // This is the object name of the name field in Qt's own file dialog. Without such a field
        // the answer is false and the timer tries again.
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name)
            return false;
        // Read before the next line replaces the name, or the proposal could no longer be checked.
        proposed = dialog->selectedFiles().value(0);
        name->setText(target); // as a user types it
        // Queued, so the dialog closes after this timer callback has returned. It is invoked by
        // name because QFileDialog::accept() is protected.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    QSignalSpy saved(tools, &DkPageTools::sendPdfSaved);
    tools->saveAsPdf();
    // The signal may already have come during saveAsPdf(). wait() reports just new signals, hence
    // the look at the spy first.
    QVERIFY(!saved.isEmpty() || saved.wait(kZebEngineTimeoutMs));
    QCOMPARE(proposed, QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                           .filePath(QStringLiteral("Quarterly report.pdf")));
    QCOMPARE(saved.at(0).at(0).toString(), target);
    QVERIFY(saved.at(0).at(1).toBool());
    QFile pdf(target);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with these four bytes.
    QCOMPARE(pdf.read(4), QByteArray("%PDF"));
    QVERIFY2(pdfText(target).contains(QStringLiteral("alpha beta alpha gamma alpha")),
             qPrintable(pdfText(target)));

    // A folder that cannot be written: the failure is reported, nothing is left behind.
    const QString nowhere = m_files.filePath(QStringLiteral("missing/folder/x.pdf"));
    // Queued, so that savePdfTo() runs inside the wait below. A failure signalled before the wait
    // began would be recorded but not end it.
    QMetaObject::invokeMethod(
        tools, [tools, nowhere] { tools->savePdfTo(nowhere); }, Qt::QueuedConnection);
    QVERIFY(saved.wait(kZebEngineTimeoutMs));
    // The same spy is still listening, so the failure is its second entry, at index 1.
    QCOMPARE(saved.at(1).at(0).toString(), nowhere);
    QVERIFY(!saved.at(1).at(1).toBool());
    QVERIFY(!QFile::exists(nowhere));
    // The user is told.
    QTRY_VERIFY(!m_tab->window()->findChildren<QMessageBox*>().isEmpty());
    // A box left open could be taken for the active modal widget by the next tests.
    for (QMessageBox* box : m_tab->window()->findChildren<QMessageBox*>())
        box->close();
}

void TstPageTools::printShowsThePrintDialog() {
    m_tab->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_tab));
    QString shown;
    answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        if (!dialog)
            return false;
        // Doubles as the sign that the dialog came up: it stays empty until a print dialog has
        // been answered.
        shown = QString::fromLatin1(modal->metaObject()->className());
        dialog->reject(); // the user cancels: nothing is printed
        return true;
    });
    QWebEngineView* view = browserIn(m_tab);
    view->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(shown, QStringLiteral("QPrintDialog"), kZebEngineTimeoutMs);
    // The rejected dialog must be gone before the next test, which checks that no modal widget is
    // up.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// Uses a tab of the home kind that is neither shown nor loaded; the refusal has to come from the
// kind of tab. No answer is armed, since no dialog may open.
void TstPageTools::pageTabsArePrintedNot() {
    DkWebviewTab home(nullptr, m_server.url(QStringLiteral("/doc")), 0, QString(), TabHome, nullptr);
    QVERIFY(!home.pageTools()->canPrint());
    QSignalSpy saved(home.pageTools(), &DkPageTools::sendPdfSaved);
    home.pageTools()->saveAsPdf(); // no dialog, nothing written
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(saved.isEmpty());
}

void TstPageTools::contextMenuPerTarget_data() {
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("labels");
    // Shared tail of the rows. Where a target has entries of its own, a separator comes before
    // these two; with nothing in particular under the pointer they stand alone.
    const QStringList printing{QStringLiteral("打印..."), QStringLiteral("另存为 PDF...")};
    QTest::newRow("web link") << QStringLiteral("#web")
                              << (QStringList{QStringLiteral("在浏览器中打开链接"),
                                              QStringLiteral("复制链接地址"), QStringLiteral("-")}
                                  << printing);
    // Unlike the web link, a mail address gets no entry for opening it in the browser.
    QTest::newRow("mail link") << QStringLiteral("#mail")
                               << (QStringList{QStringLiteral("复制链接地址"), QStringLiteral("-")}
                                   << printing);
    QTest::newRow("image")
        << QStringLiteral("#pic")
        << (QStringList{QStringLiteral("复制图片"), QStringLiteral("图片另存为..."), QStringLiteral("-")}
            << printing);
    QTest::newRow("selection") << QStringLiteral("#words")
                               << (QStringList{QStringLiteral("复制"), QStringLiteral("-")} << printing);
    QTest::newRow("nothing in particular") << QStringLiteral("div") << printing;
}

void TstPageTools::contextMenuPerTarget() {
    QFETCH(QString, selector);
    QFETCH(QStringList, labels);
    QWebEngineView* view = browserIn(m_tab);
    m_tab->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_tab));
    // The row for selected text needs a selection and the others must have none: one left by an
    // earlier row or by the find bar could add entries. Both scripts end in true, so a script that
    // did not run fails the check.
    const bool select = selector == QLatin1String("#words");
    QVERIFY(run(view, select ? QStringLiteral("(function(){var r=document.createRange();"
                                              "r.selectNodeContents(document.getElementById('words'));"
                                              "getSelection().removeAllRanges();getSelection().addRange(r);"
                                              "return getSelection().toString().length > 0;})()")
                             : QStringLiteral("getSelection().removeAllRanges(), true"))
                .toBool());
    QMenu* menu = contextMenuAt(view, selector);
    QVERIFY(menu);
    QCOMPARE(labelsOf(menu), labels);
    // The engine's own entries never show (no back, reload, view source, inspect), not even
    // drawn over the menu.
    for (const QWidget* child : menu->findChildren<QWidget*>())
        QVERIFY2(!child->isVisible(), child->metaObject()->className());
    if (QByteArray(QTest::currentDataTag()) == "web link") {
        // The indicator may still be up from an earlier zoom change and would spoil the
        // screenshot.
        QTRY_VERIFY_WITH_TIMEOUT(!m_tab->pageTools()->zoomIndicator()->isVisible(), 5000);
        QTest::qWait(300); // painted
        grab(QStringLiteral("context-menu"));
    }
    // The menu must be gone before the next row, because contextMenuAt takes whichever popup is
    // active.
    menu->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void TstPageTools::contextMenuCommands() {
    QWebEngineView* view = browserIn(m_tab);
    // Opens the menu on the target and triggers the entry with this label; false if there is no
    // menu or no such entry. The menu is closed in both cases, so the next call does not find it.
    // Entries that open a dialog need their answerModal armed first.
    const auto choose = [&](const QString& selector, const QString& label) {
        QMenu* menu = contextMenuAt(view, selector);
        if (!menu)
            return false;
        for (QAction* action : menu->actions()) {
            if (action->text() == label) {
                action->trigger();
                menu->close();
                return true;
            }
        }
        menu->close();
        return false;
    };

    // Cleared first, so that text from before cannot pass for the copied address.
    QGuiApplication::clipboard()->clear();
    QVERIFY(choose(QStringLiteral("#web"), QStringLiteral("复制链接地址")));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.com/docs"));

    ZebTestUrlRecorder desktop;
    // Sends https addresses to the recorder's "open" slot, so the test starts no real browser and
    // can compare the address. The handler is removed again before the recorder goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &desktop, "open");
    QVERIFY(choose(QStringLiteral("#web"), QStringLiteral("在浏览器中打开链接")));
    QTRY_COMPARE(desktop.urls(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/docs"))});
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(run(view, QStringLiteral("location.pathname")).toString(),
             QStringLiteral("/doc")); // the tab stays

    QGuiApplication::clipboard()->clear();
    QVERIFY(choose(QStringLiteral("#pic"), QStringLiteral("复制图片")));
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->image().isNull(), kZebEngineTimeoutMs);
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(60, 40));

    // Save image asks where, proposing the image's own name in the Downloads folder, and saves
    // the very bytes the page was given.
    QString proposed;
    const QString imagePath = m_files.filePath(QStringLiteral("saved-picture.png"));
    answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name)
            return false;
        proposed = dialog->selectedFiles().value(0);
        name->setText(imagePath);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    // Created before the menu entry is chosen, as the image may be saved before choose() returns;
    // the check below allows for both.
    QSignalSpy imageSaved(m_tab->pageTools(), &DkPageTools::sendImageSaved);
    QVERIFY(choose(QStringLiteral("#pic"), QStringLiteral("图片另存为...")));
    QVERIFY(!imageSaved.isEmpty() || imageSaved.wait(kZebEngineTimeoutMs));
    QCOMPARE(proposed, QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                           .filePath(QStringLiteral("pic.png")));
    QCOMPARE(imageSaved.first().at(0).toString(), imagePath);
    QVERIFY(imageSaved.first().at(1).toBool());
    QFile savedImage(imagePath);
    QVERIFY(savedImage.open(QIODevice::ReadOnly));
    // Equal bytes mean the image was stored as received; encoding it again could change them even
    // with the same pixels.
    QCOMPARE(savedImage.readAll(), m_picture);

    // Save as PDF from the menu asks where; cancelling writes nothing.
    bool asked = false;
    answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        asked = true;
        // Queued like the accept above, so the dialog is cancelled after the callback has
        // returned.
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
    });
    QSignalSpy saved(m_tab->pageTools(), &DkPageTools::sendPdfSaved);
    QVERIFY(choose(QStringLiteral("div"), QStringLiteral("另存为 PDF...")));
    QTRY_VERIFY(asked);
    // The saved signal is looked at once the dialog has closed, since a wrong save would start
    // from there.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(saved.isEmpty());
}

void TstPageTools::homeTabMenuHasNoPrinting() {
    DkWebviewTab home(nullptr, m_server.url(QStringLiteral("/doc")), 0, QString(), TabHome, nullptr);
    home.resize(900, 700);
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));
    home.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&home));
    QSignalSpy loaded(&home, &DkWebviewTab::sendFirstLoadDone);
    home.loadPage();
    QVERIFY(loaded.wait(kZebEngineTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(browserIn(&home), kZebEngineTimeoutMs);
    QWebEngineView* view = browserIn(&home);
    // Waits for the link itself, as contextMenuAt needs an element to measure.
    QTRY_VERIFY_WITH_TIMEOUT(run(view, QStringLiteral("!!document.getElementById('web')")).toBool(),
                             kZebEngineTimeoutMs);
    QMenu* menu = contextMenuAt(view, QStringLiteral("#web"));
    QVERIFY(menu);
    // Without the printing entries the separator has to go too, so the list ends with the last
    // link entry.
    QCOMPARE(labelsOf(menu),
             (QStringList{QStringLiteral("在浏览器中打开链接"), QStringLiteral("复制链接地址")}));
    // Once this menu is gone, a popup found by the last check can only be a new one.
    menu->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // Nothing in particular under the pointer: no menu at all.
    QVERIFY(!contextMenuAt(view, QStringLiteral("div")));
}

// The class is declared with Q_OBJECT in a .cpp file, so the output of moc has to be included
// below, after the class.
ZEB_WEBENGINE_TEST_MAIN(TstPageTools)
#include "tst_pagetools_x11.moc"
