// The baseline of the start-up benchmarks: a bare Qt WebEngine program that shows one
// page in a window of the client's size, optionally with one cookie set first.
// bench_bare_page URL [WIDTH HEIGHT] [--cookie NAME=VALUE]
#include <QApplication>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <unistd.h>

int main(int argc, char** argv) {
    // As the client's runtime does: Chromium's sandbox cannot start as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    const QUrl url(args.at(1));
    QSize size(1019, 791);
    QByteArray cookie;
    for (int i = 2; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--cookie") && i + 1 < args.size())
            cookie = args.at(++i).toUtf8();
        else if (i + 1 < args.size())
            size = QSize(args.at(i).toInt(), args.at(i + 1).toInt()), ++i;
    }
    QWebEngineView view;
    if (!cookie.isEmpty()) {
        const int eq = cookie.indexOf('=');
        QNetworkCookie c(cookie.left(eq), cookie.mid(eq + 1));
        c.setPath(QStringLiteral("/"));
        c.setHttpOnly(true);
        view.page()->profile()->cookieStore()->setCookie(c, url);
    }
    view.resize(size);
    view.load(url);
    view.show();
    return app.exec();
}
