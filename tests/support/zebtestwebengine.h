#pragma once

#include <QApplication>
#include <QtTest>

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
