// Drives a running client like a user, for scripts/run:
//   zeb_e2e_drive free-port
//   zeb_e2e_drive --debug-port P --pid PID wait-page URLPART | wait-home | sign-in ACCOUNT PASSWORD
//                 | open-document NAME | close-windows
//                 | login-type N (0 WeChat, 1 DingTalk, 2 QQ, 3 phone or e-mail: click it, wait for its page)
//                 | user-menu (open it on the main window)
// Exit 0 when the step was done, 1 (with the reason on stderr) when not.
#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2eflows.h"
#include "zebe2ex11.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("free-port")) {
        std::printf("%u\n", unsigned(ZebE2eClient::freePort()));
        return 0;
    }
    quint16 port = 0;
    qint64 pid = 0;
    while (args.size() >= 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--debug-port"))
            port = quint16(value.toUInt());
        else if (option == QLatin1String("--pid"))
            pid = value.toLongLong();
    }
    const QString command = args.value(0);
    const ZebCdpEndpoint endpoint(port);
    QString why;
    bool done = false;
    if (command == QLatin1String("wait-page") && args.size() == 2) {
        ZebCdpPage page;
        done = ZebE2eFlows::openPage(endpoint, args.at(1), page, 90000, &why);
    } else if (command == QLatin1String("eval") && args.size() == 3) {
        ZebCdpPage page;
        done = ZebE2eFlows::openPage(endpoint, args.at(1), page, 90000, &why);
        if (done) {
            const QJsonValue value = page.evaluate(args.at(2), &why);
            std::printf("%s\n", QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).constData());
            done = why.isEmpty();
        }
    } else if (command == QLatin1String("wait-home")) {

        ZebCdpTarget home;
        ZebCdpPage page;
        done = endpoint.waitForPage(ZebE2eFlows::isHomePage, &home, 90000) && page.open(home) &&
               ZebE2eFlows::waitForLoaded(page, 90000, &why);
        if (!done && why.isEmpty())
            why = QStringLiteral("no home page");
    } else if (command == QLatin1String("sign-in") && args.size() == 3) {
        done = ZebE2eFlows::signInWithAccount(pid, endpoint, args.at(1), args.at(2), &why);
    } else if (command == QLatin1String("open-document") && args.size() == 2) {
        ZebCdpTarget document;
        ZebCdpPage page;
        done = ZebE2eFlows::openDocument(endpoint, args.at(1), &document, &why) && page.open(document) &&
               ZebE2eFlows::waitForLoaded(page, 90000, &why);
    } else if (command == QLatin1String("login-type") && args.size() == 2) {
        const int index = args.at(1).toInt();
        const QList<quint32> windows = ZebE2eX11::windowsOfProcess(pid);
        ZebCdpPage page;
        done = !windows.isEmpty() && !ZebE2eFlows::loginPageAddress(index).isEmpty() &&
               ZebE2eFlows::clickLoginType(ZebE2eX11::geometry(windows.first()), index, &why) &&
               ZebE2eFlows::openPage(endpoint, ZebE2eFlows::loginPageAddress(index), page, 90000, &why);
        if (!done && why.isEmpty())
            why = QStringLiteral("no login window, or no login type %1").arg(args.at(1));
    } else if (command == QLatin1String("user-menu")) {
        const QList<quint32> windows = ZebE2eX11::windowsOfProcess(pid);
        done = !windows.isEmpty() && ZebE2eFlows::openUserMenu(windows.first(), pid, &why) != 0;
        if (!done && why.isEmpty())
            why = QStringLiteral("no main window");
    } else if (command == QLatin1String("close-windows")) {
        // Once, as a user would; each window when the window manager can act on its close.
        const QList<quint32> windows = ZebE2eX11::windowsOfProcess(pid);
        done = ZebE2eX11::closeWindowsOf(pid, 90000, &why);
        const QDeadlineTimer deadline(90000);
        while (done && !ZebE2eX11::windowsOfProcess(pid).isEmpty() && !deadline.hasExpired())
            QTest::qWait(50);
        if (done && !ZebE2eX11::windowsOfProcess(pid).isEmpty()) {
            done = false;
            why = QStringLiteral("windows stay after their close:");
            for (quint32 window : windows)
                why += QLatin1Char(' ') + ZebE2eX11::describe(window);
        }
    } else {
        std::fprintf(stderr, "usage: zeb_e2e_drive free-port | --debug-port P --pid PID "
                             "wait-page URLPART | wait-home | sign-in ACCOUNT PASSWORD | open-document NAME "
                             "| close-windows | login-type N | user-menu\n");
        return 2;
    }
    if (!done)
        std::fprintf(stderr, "zeb_e2e_drive %s: %s\n", qPrintable(command), qPrintable(why));
    return done ? 0 : 1;
}
