#pragma once

#include <QApplication>
#include <QtTest>

/**
 * How long an engine test waits for a page, a browser or a script answer. A page normally
 * loads in well under a second, but on a busy two-core machine starting the engine's
 * processes can take tens of seconds; a wait lasts this long only when something is wrong.
 */
constexpr int kZebEngineTimeoutMs = 120000;

/**
 * main() for QtTest programs that start the browser engine: the engine wants shared
 * OpenGL contexts set before the application object exists.
 */
#define ZEB_WEBENGINE_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv) {                                                                        \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                          \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
