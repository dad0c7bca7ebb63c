// A client stand-in that fails on purpose, for the crash-handling test:
//   zeb_crash_child <startup|crash> <segv|terminate|thread|log> <reporter program>
// It prints "function <address>" of the function that faults before it fails.
#include "dkcrashhandler.h"
#include "dklogqueue.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

extern "C" __attribute__((noinline)) void zebCrashChildDereferenceNull() {
    volatile int* volatile target = nullptr; // the compiler can neither see it is null nor drop the store
    *target = 42;
}

extern "C" __attribute__((noinline)) void zebCrashChildThrowThrough() noexcept {
    throw std::runtime_error("nobody catches this");
}

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    QCoreApplication app(argc, argv);
    DkCrashHandler::setReporterProgram(QString::fromLocal8Bit(argv[3]));
    DkCrashHandler::setLogWriterAfterCrash(&DkCef::DkLogQueue::writePendingAfterCrash);
    DkCrashHandler::installStartupFilter();
    if (std::strcmp(argv[1], "crash") == 0)
        DkCrashHandler::installCrashFilter();
    std::printf("function %llx\n",
                static_cast<unsigned long long>(reinterpret_cast<quintptr>(&zebCrashChildDereferenceNull)));
    std::fflush(stdout);

    if (std::strcmp(argv[2], "segv") == 0) {
        zebCrashChildDereferenceNull();
    } else if (std::strcmp(argv[2], "terminate") == 0) {
        zebCrashChildThrowThrough();
    } else if (std::strcmp(argv[2], "thread") == 0) {
        std::thread(zebCrashChildDereferenceNull).join();
    } else if (std::strcmp(argv[2], "log") == 0) {
        // The background writer waits to batch these; the crash comes first.
        for (int i = 0; i < 40; ++i)
            DkCef::DkLogQueue::write(QStringLiteral("queued before the crash %1").arg(i));
        zebCrashChildDereferenceNull();
    }
    return 0;
}
