#include "dkloginpage.h"

#include "dkloginwebview.h"

#include <QDeadlineTimer>
#include <QSharedPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace DkLoginPage {

QWebEngineView* engineView(DkLoginWebView* view) {
    return view ? view->findChild<QWebEngineView*>() : nullptr;
}

QVariant eval(DkLoginWebView* view, const QString& script, int timeoutMs) {
    QWebEngineView* engine = engineView(view);
    if (!engine)
        return {};
    auto result = QSharedPointer<QVariant>::create();
    auto done = QSharedPointer<bool>::create(false);
    engine->page()->runJavaScript(script, [result, done](const QVariant& value) {
        *result = value;
        *done = true;
    });
    QDeadlineTimer deadline(timeoutMs);
    while (!*done && !deadline.hasExpired())
        QTest::qWait(20);
    return *result;
}

QString path(DkLoginWebView* view) {
    QWebEngineView* engine = engineView(view);
    return engine ? engine->url().path() : QString();
}

bool waitForPage(DkLoginWebView* view, const QString& pagePath, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (path(view) == pagePath &&
            eval(view,
                 QStringLiteral("document.readyState === 'complete' && "
                                "document.documentElement.classList.contains('has-functions')"),
                 5000)
                .toBool())
            return true;
        QTest::qWait(100);
    }
    return false;
}

} // namespace DkLoginPage
