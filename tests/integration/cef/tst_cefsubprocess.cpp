// This test program is also the engine's helper process: CefExecuteProcess comes first
// in main, and the runtime is told to start this program for the engine's processes.

#include "cef_app.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "cef_runtime_loader.h"
#include "zebtesthttpserver.h"
#include "zebtestwebengine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <QtTest>

namespace {

class TitleClient final : public CefClient, public CefDisplayHandler, public CefLifeSpanHandler {
public:
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
        titles.append(QString::fromStdU16String(title.ToString16()));
    }
    void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
    QStringList titles;
    CefRefPtr<CefBrowser> browser;
    IMPLEMENT_REFCOUNTING(TitleClient);
};

/** The command lines of this process's descendants that run this same program. */
QStringList helperCommandLines() {
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QStringList result;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0 || pid.toInt() == QCoreApplication::applicationPid())
            continue;
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != self)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly))
            result.append(QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')));
    }
    return result;
}

} // namespace

class TestCefSubprocess : public QObject {
    Q_OBJECT

private slots:
    void pagesRunInThisProgramsHelperProcesses();
};

void TestCefSubprocess::pagesRunInThisProgramsHelperProcesses() {
    ZebTestHttpServer server;
    QVERIFY(server.start());
    server.routeHtml("/",
                     "<html><body><script>document.title = 'computed ' + (6 * 7);</script></body></html>");
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    CefString(&settings.browser_subprocess_path) = QCoreApplication::applicationFilePath().toStdString();
    QVERIFY(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));

    QWidget host;
    host.resize(300, 200);
    host.show();
    CefRefPtr<TitleClient> client = new TitleClient;
    CefWindowInfo info;
    info.SetAsChild(static_cast<CefWindowHandle>(host.winId()), CefRect(0, 0, 300, 200));
    QVERIFY(CefBrowserHost::CreateBrowser(info, client.get(), server.url("/").toStdString(),
                                          CefBrowserSettings(), nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(client->titles.contains("computed 42"), kZebEngineTimeoutMs);
    // The engine's zygote is this program; renderers are forked from it (with their
    // titles rewritten), so they too run this program's image.
    const QStringList helpers = helperCommandLines();
    QVERIFY2(std::any_of(helpers.begin(), helpers.end(),
                         [](const QString& c) { return c.contains("--type=zygote"); }),
             qPrintable(helpers.join('\n')));
    QVERIFY2(helpers.size() >= 2, qPrintable(helpers.join('\n')));
    client->browser->GetHost()->CloseBrowser(true);
    CefShutdown();
}

int main(int argc, char** argv) {
    cefwrapper::setRuntimePath(
        (QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath() + "/3rdparty/cef/libcef.so")
            .toStdString());
    const int exitCode = CefExecuteProcess(CefMainArgs(argc, argv), nullptr, nullptr);
    if (exitCode >= 0)
        return exitCode; // this was one of the engine's helper processes
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestCefSubprocess tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cefsubprocess.moc"
