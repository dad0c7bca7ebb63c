// The baseline of the start-up benchmarks: a bare Qt WebEngine program that shows one page
// under the conditions the client's runtime gives its pages: the same Chromium switches and
// widget flush, a profile on disk (cookies, cache and storage below the program's data
// folder, kept from run to run as the client's are), the same window size and the page at
// the same place in it.
// bench_bare_page URL [--window W H] [--view X Y W H] [--cookie NAME=VALUE]
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkCookie>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <unistd.h>

namespace {

// The switches and locale that the client's runtime starts the engine with.
void useClientEngineSwitches() {
    // As the client's runtime does: Chromium's sandbox cannot start as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --disable-background-networking --disable-component-update --no-first-run"
             " --no-default-browser-check --disable-sync --disable-logging --log-level=3 --lang=zh-CN";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    if (!qEnvironmentVariableIsSet("QT_WIDGETS_RHI") && qEnvironmentVariable("QT_QPA_PLATFORM") == "xcb")
        qputenv("QT_WIDGETS_RHI", "1"); // the client's widgets flush through the GPU path on X11
}

QWebEngineProfile* diskProfile(QObject* parent) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/bench_bare_page");
    QDir().mkpath(folder);
    auto* profile = new QWebEngineProfile(QStringLiteral("bench"), parent);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/Cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN"));
    return profile;
}

int intAt(const QStringList& args, int i) {
    return i < args.size() ? args.at(i).toInt() : 0;
}

} // namespace

int main(int argc, char** argv) {
    useClientEngineSwitches();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    const QUrl url(args.at(1));
    QSize windowSize(1019, 791);
    QRect viewRect;
    QByteArray cookie;
    for (int i = 2; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--cookie") && i + 1 < args.size()) {
            cookie = args.at(++i).toUtf8();
        } else if (args.at(i) == QLatin1String("--window")) {
            windowSize = QSize(intAt(args, i + 1), intAt(args, i + 2));
            i += 2;
        } else if (args.at(i) == QLatin1String("--view")) {
            viewRect = QRect(intAt(args, i + 1), intAt(args, i + 2), intAt(args, i + 3), intAt(args, i + 4));
            i += 4;
        }
    }
    if (windowSize.isEmpty())
        return 2;
    if (viewRect.isEmpty())
        viewRect = QRect(QPoint(), windowSize);

    QWebEngineProfile* profile = diskProfile(&app);
    QWidget window;
    window.resize(windowSize);
    auto* view = new QWebEngineView(&window);
    auto* page = new QWebEnginePage(profile, view);
    view->setPage(page);
    view->setGeometry(viewRect);
    if (!cookie.isEmpty()) {
        const int eq = cookie.indexOf('=');
        QNetworkCookie c(cookie.left(eq), cookie.mid(eq + 1));
        c.setPath(QStringLiteral("/"));
        c.setHttpOnly(true);
        profile->cookieStore()->setCookie(c, url);
    }
    view->load(url);
    window.show();
    const int code = app.exec();
    delete view; // the page goes before its profile
    return code;
}
