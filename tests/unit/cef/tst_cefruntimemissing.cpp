// Without a loadable runtime every call fails in an orderly way.

#include "cef_app.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "cef_process_message.h"
#include "cef_runtime_loader.h"
#include "cef_task.h"

#include <QtTest>

class TestCefRuntimeMissing : public QObject {
    Q_OBJECT

private slots:
    void everyCallFails();
};

void TestCefRuntimeMissing::everyCallFails() {
    // The plain name is not found either: the runtime lives below 3rdparty/cef, off the search path.
    cefwrapper::setLoadHook([](const std::string&) { return std::string("/nonexistent/hook/libcef.so"); });
    cefwrapper::setRuntimePath("/nonexistent/path/libcef.so");
    QCOMPARE(CefExecuteProcess(CefMainArgs(), nullptr, nullptr), -1);
    QVERIFY(!cefwrapper::isRuntimeLoaded());
    const QString error = QString::fromStdString(cefwrapper::loadError());
    QVERIFY2(error.contains("/nonexistent/hook/libcef.so") && error.contains("/nonexistent/path/libcef.so") &&
                 error.contains("libcef.so:"),
             qPrintable(error));
    QVERIFY(!CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    QVERIFY(!CefCurrentlyOn(TID_UI));
    QVERIFY(!CefProcessMessage::Create("x"));
    QVERIFY(!CefBrowserHost::CreateBrowser(CefWindowInfo(), nullptr, "about:blank", CefBrowserSettings(),
                                           nullptr));
    CefShutdown();
}

QTEST_GUILESS_MAIN(TestCefRuntimeMissing)
#include "tst_cefruntimemissing.moc"
