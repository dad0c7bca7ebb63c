// A client stand-in that fails on purpose, for the crash-handling test:
//   zeb_crash_child <startup|crash> <segv|terminate|thread|log|big> <reporter program>
// It prints "function <address>" of the function that faults before it fails.
#include "dkcrashhandler.h"
#include "dklogqueue.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

extern "C" __attribute__((noinline)) void zebCrashChildDereferenceNull() {
    volatile int* volatile target = nullptr; // the compiler can neither see it is null nor drop the store
    *target = 42;
}

// Waits in a system call with every signal blocked, as some libraries' worker threads do.
extern "C" __attribute__((noinline)) void zebCrashChildWaitBlocked(int fd, volatile bool* started) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    *started = true;
    char byte;
    while (::read(fd, &byte, 1) != 0) {
    }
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
        int fds[2];
        if (::pipe(fds) != 0)
            return 3;
        volatile bool started = false;
        std::thread(zebCrashChildWaitBlocked, fds[0], &started).detach();
        while (!started)
            std::this_thread::yield();
        std::thread(zebCrashChildDereferenceNull).join();
    } else if (std::strcmp(argv[2], "log") == 0) {
        // The background writer waits to batch these; the crash comes first.
        for (int i = 0; i < 40; ++i)
            DkCef::DkLogQueue::write(QStringLiteral("queued before the crash %1").arg(i));
        zebCrashChildDereferenceNull();
    } else if (std::strcmp(argv[2], "big") == 0) {
        // 64 MiB of heap and 32 MiB of a mapped file, all touched: none of it belongs in a dump.
        auto* heap = static_cast<char*>(std::malloc(64 << 20));
        std::memset(heap, 0x5a, 64 << 20);
        char path[] = "/tmp/zeb_crash_child.XXXXXX";
        const int fd = ::mkstemp(path);
        ::unlink(path);
        const size_t size = 32 << 20;
        if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0)
            return 3;
        auto* file = static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
        if (file == MAP_FAILED)
            return 3;
        std::memset(file, 0x7e, size);
        std::printf("touched %d\n", file[size / 2] + heap[1 << 20]);
        std::fflush(stdout);
        zebCrashChildDereferenceNull();
    }
    return 0;
}
