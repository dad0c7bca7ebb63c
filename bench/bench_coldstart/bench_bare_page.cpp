// The baseline of the start-up benchmarks: a bare Qt WebEngine program that shows one page
// under the conditions the client's runtime gives its pages: the same Chromium switches and
// widget flush, a profile on disk (cookies, cache and storage below the program's data
// folder, kept from run to run as the client's are), the same window size and the page at
// the same place in it.
// bench_bare_page URL [--window W H] [--view X Y W H] [--cookie NAME=VALUE]
// bench_bare_page --tabs URL... [the same options]: each page in a view of its own, stacked,
//   one after another, each kept in front until it has loaded and been looked at, as a user
//   opening tabs sees them; then "all pages shown" on stdout, and it runs until it is ended.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkCookie>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>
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

// How long each page stays in front after its load: long enough for it to be drawn.
constexpr int kLookMs = 1500;

/** Opens the pages one after another in views of the stack; says so on stdout when all are shown. */
class TabOpener : public QObject {
public:
    TabOpener(QWebEngineProfile* profile, QStackedWidget* stack, QStringList urls)
        : m_profile(profile)
        , m_stack(stack)
        , m_urls(std::move(urls)) {}

    void openNext() {
        if (m_urls.isEmpty()) {
            std::printf("all pages shown\n");
            std::fflush(stdout);
            return;
        }
        auto* view = new QWebEngineView;
        view->setPage(new QWebEnginePage(m_profile, view));
        m_stack->addWidget(view);
        m_stack->setCurrentWidget(view);
        connect(
            view->page(), &QWebEnginePage::loadFinished, this,
            [this] { QTimer::singleShot(kLookMs, this, [this] { openNext(); }); }, Qt::SingleShotConnection);
        view->load(QUrl(m_urls.takeFirst()));
    }

private:
    QWebEngineProfile* m_profile;
    QStackedWidget* m_stack;
    QStringList m_urls;
};

} // namespace

int main(int argc, char** argv) {
    useClientEngineSwitches();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool tabs = args.size() > 1 && args.at(1) == QLatin1String("--tabs");
    if (tabs)
        args.removeAt(1);
    QStringList urls;
    QSize windowSize(1019, 791);
    QRect viewRect;
    QByteArray cookie;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--cookie") && i + 1 < args.size()) {
            cookie = args.at(++i).toUtf8();
        } else if (args.at(i) == QLatin1String("--window")) {
            windowSize = QSize(intAt(args, i + 1), intAt(args, i + 2));
            i += 2;
        } else if (args.at(i) == QLatin1String("--view")) {
            viewRect = QRect(intAt(args, i + 1), intAt(args, i + 2), intAt(args, i + 3), intAt(args, i + 4));
            i += 4;
        } else {
            urls.append(args.at(i));
        }
    }
    if (urls.isEmpty() || (!tabs && urls.size() > 1) || windowSize.isEmpty())
        return 2;
    if (viewRect.isEmpty())
        viewRect = QRect(QPoint(), windowSize);

    QWebEngineProfile* profile = diskProfile(&app);
    if (!cookie.isEmpty()) {
        const int eq = cookie.indexOf('=');
        QNetworkCookie c(cookie.left(eq), cookie.mid(eq + 1));
        c.setPath(QStringLiteral("/"));
        c.setHttpOnly(true);
        profile->cookieStore()->setCookie(c,
                                          QUrl(urls.first()).adjusted(QUrl::RemovePath | QUrl::RemoveQuery));
    }
    QWidget window;
    window.resize(windowSize);
    auto* stack = new QStackedWidget(&window);
    stack->setGeometry(viewRect);
    TabOpener opener(profile, stack, tabs ? urls : urls.mid(0, 1));
    window.show();
    opener.openNext();
    const int code = app.exec();
    delete stack; // the pages go before their profile
    return code;
}
