#pragma once

#include <QApplication>
#include <QProcess>
#include <QtTest>
#include <cstdio>

/**
 * main() for QtTest programs that need a session bus of their own, so that no service of the
 * machine (file manager, notification service) answers: a dbus-daemon for the run, named by
 * DBUS_SESSION_BUS_ADDRESS before the application object exists, ended afterwards.
 */
#define ZEB_SESSION_BUS_TEST_MAIN(TestObject)                                                                \
    int main(int argc, char** argv) {                                                                        \
        QProcess bus;                                                                                        \
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),   \
                                                  QStringLiteral("--print-address=1")});                     \
        if (!bus.waitForReadyRead(30000)) {                                                                  \
            std::fprintf(stderr, "dbus-daemon did not start\n");                                             \
            return 1;                                                                                        \
        }                                                                                                    \
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());                                       \
        int result = 0;                                                                                      \
        {                                                                                                    \
            QApplication app(argc, argv);                                                                    \
            TestObject test;                                                                                 \
            result = QTest::qExec(&test, argc, argv);                                                        \
        }                                                                                                    \
        bus.kill();                                                                                          \
        bus.waitForFinished();                                                                               \
        return result;                                                                                       \
    }
