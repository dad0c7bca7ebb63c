#include "zebe2esession.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int ZebE2eSession::runInPrivateSession(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("ZEB_E2E_PRIVATE_SESSION"))
        return -1;
    const QByteArray password = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    qputenv("ZEB_E2E_PRIVATE_SESSION", "1");
    qputenv("ZEB_E2E_KEYRING_PASSWORD", password);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The keyring's files go to a folder of their own, whatever HOME the run has.
    const char* script = "keyrings=$(mktemp -d) || exit 3; printf %s \"$ZEB_E2E_KEYRING_PASSWORD\" | "
                         "XDG_DATA_HOME=\"$keyrings\""
                         " gnome-keyring-daemon --unlock --components=secrets >/dev/null"
                         " || { echo 'e2e: gnome-keyring-daemon did not start' >&2; exit 3; }; \"$@\"; "
                         "rc=$?; rm -rf \"$keyrings\";"
                         " exit $rc";

    std::vector<char*> args{const_cast<char*>("dbus-run-session"),
                            const_cast<char*>("--"),
                            const_cast<char*>("sh"),
                            const_cast<char*>("-c"),
                            const_cast<char*>(script),
                            const_cast<char*>("sh")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("dbus-run-session", args.data());
    std::perror("e2e: dbus-run-session");
    return 3;
}

int ZebE2eSession::runOnScreenOfItsOwn(const char* screen, int argc, char** argv) {
    if (qEnvironmentVariableIsSet("ZEB_E2E_OWN_SCREEN"))
        return -1;
    qputenv("ZEB_E2E_OWN_SCREEN", screen);
    const std::string server = std::string("-screen 0 ") + screen + " -nolisten tcp";
    std::vector<char*> args{
        const_cast<char*>("xvfb-run"),
        const_cast<char*>("-a"),
        const_cast<char*>("-s"),
        const_cast<char*>(server.c_str()),
        const_cast<char*>("sh"),
        const_cast<char*>("-c"),
        const_cast<char*>("openbox >/dev/null 2>&1 & wm=$!; \"$@\"; rc=$?; kill $wm 2>/dev/null; exit $rc"),
        const_cast<char*>("sh")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("xvfb-run", args.data());
    std::perror("e2e: xvfb-run");
    return 3;
}
