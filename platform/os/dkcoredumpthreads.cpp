#if defined(__x86_64__) && defined(__linux__)

#include "dkcoredumpthreads.h"

#include "dkcoredumpproc.h"

#include <asm/prctl.h>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace DkOs::CoreDump {

namespace {

constexpr size_t kMaxThreads = 1024;
// How long the other threads have to answer the stop signal.
constexpr long kStopWaitMs = 1000;

struct LinuxDirent {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

ThreadRecord s_threads[kMaxThreads];
std::atomic<size_t> s_threadCount{0};

void copyRegisters(const ucontext_t* context, user_regs_struct& regs) {
    const greg_t* g = context->uc_mcontext.gregs;
    regs = user_regs_struct{};
    regs.r15 = g[REG_R15];
    regs.r14 = g[REG_R14];
    regs.r13 = g[REG_R13];
    regs.r12 = g[REG_R12];
    regs.rbp = g[REG_RBP];
    regs.rbx = g[REG_RBX];
    regs.r11 = g[REG_R11];
    regs.r10 = g[REG_R10];
    regs.r9 = g[REG_R9];
    regs.r8 = g[REG_R8];
    regs.rax = g[REG_RAX];
    regs.rcx = g[REG_RCX];
    regs.rdx = g[REG_RDX];
    regs.rsi = g[REG_RSI];
    regs.rdi = g[REG_RDI];
    regs.orig_rax = ~0ull;
    regs.rip = g[REG_RIP];
    regs.eflags = g[REG_EFL];
    regs.rsp = g[REG_RSP];
    const uint64_t segments = uint64_t(g[REG_CSGSFS]);
    regs.cs = segments & 0xffff;
    regs.gs = (segments >> 16) & 0xffff;
    regs.fs = (segments >> 32) & 0xffff;
    regs.ss = (segments >> 48) & 0xffff ? (segments >> 48) & 0xffff : 0x2b;
    unsigned long base = 0;
    if (::syscall(SYS_arch_prctl, ARCH_GET_FS, &base) == 0)
        regs.fs_base = base;
    if (::syscall(SYS_arch_prctl, ARCH_GET_GS, &base) == 0)
        regs.gs_base = base;
}

void record(ThreadRecord& thread, const ucontext_t* context) {
    copyRegisters(context, thread.regs);
    thread.hasFpregs = context->uc_mcontext.fpregs != nullptr;
    if (thread.hasFpregs)
        std::memcpy(&thread.fpregs, context->uc_mcontext.fpregs, sizeof(thread.fpregs));
}

// Whether the thread blocks SIGSEGV ("SigBlk:" of its status): then it would never answer.
bool blocksSegv(int tid) {
    char path[64];
    taskFilePath(path, tid, "status");
    char text[4096];
    const size_t size = readWholeFile(path, text, sizeof(text) - 1);
    text[size] = '\0';
    const char* line = std::strstr(text, "\nSigBlk:");
    if (!line)
        return false;
    const char* p = line + 9;
    while (*p == '\t' || *p == ' ')
        ++p;
    uint64_t mask = 0;
    return parseHex(p, mask) && (mask & (uint64_t(1) << (SIGSEGV - 1))) != 0;
}

// /proc/self/task/<tid>/syscall of a thread waiting in a system call: "<number> <six
// arguments> <stack pointer> <instruction pointer>", in hex after the number. Enough for
// a debugger to unwind its stack through the modules' call-frame information.
void readBlockedThread(ThreadRecord& thread) {
    int expected = thread.state.load();
    if ((expected != Asked && expected != Deaf) || !thread.state.compare_exchange_strong(expected, Blocked))
        return;
    char path[64];
    taskFilePath(path, thread.tid.load(), "syscall");
    char text[256];
    const size_t size = readWholeFile(path, text, sizeof(text) - 1);
    text[size] = '\0';
    uint64_t values[9] = {};
    const char* p = text;
    int count = 0;
    for (; count < 9 && *p; ++count) {
        if (count > 0 && (p[0] != '0' || p[1] != 'x'))
            break;
        if (count > 0)
            p += 2;
        if (count == 0) {
            for (; *p >= '0' && *p <= '9'; ++p)
                values[0] = values[0] * 10 + uint64_t(*p - '0');
        } else if (!parseHex(p, values[count])) {
            break;
        }
        while (*p == ' ')
            ++p;
    }
    if (count < 9 || values[7] == 0) {
        thread.state.store(Gone);
        return;
    }
    thread.regs = user_regs_struct{};
    thread.regs.rsp = values[7];
    thread.regs.rip = values[8];
    thread.regs.orig_rax = values[0];
    thread.regs.cs = 0x33;
    thread.regs.ss = 0x2b;
    thread.hasFpregs = false;
}

long elapsedMs(const timespec& since) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

} // namespace

// Every other thread of /proc/self/task gets SIGSEGV and has kStopWaitMs to answer from
// the handler (parkThreadForCoreDump). One that blocks the signal (GLib's main-context
// thread blocks all of them) is not asked, and gives what readBlockedThread() can find.
void stopOtherThreads(const ucontext_t* context) {
    const int self = int(::syscall(SYS_gettid));
    s_threadCount = 1;
    s_threads[0].tid.store(self);
    s_threads[0].state.store(Stopped);
    record(s_threads[0], context);

    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    alignas(8) char entries[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, entries, sizeof(entries));
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const LinuxDirent*>(entries + at);
            at += entry->reclen;
            int tid = 0;
            for (const char* c = entry->name; *c >= '0' && *c <= '9'; ++c)
                tid = tid * 10 + (*c - '0');
            if (tid <= 0 || tid == self || s_threadCount >= kMaxThreads)
                continue;
            ThreadRecord& thread = s_threads[s_threadCount++];
            thread.state.store(blocksSegv(tid) ? Deaf : Asked);
            thread.tid.store(tid, std::memory_order_release);
            if (thread.state.load() == Asked && ::syscall(SYS_tgkill, ::getpid(), tid, SIGSEGV) != 0)
                thread.state.store(Gone);
        }
    }
    ::close(dir);

    timespec since{};
    ::clock_gettime(CLOCK_MONOTONIC, &since);
    const timespec pause{0, 1000000};
    for (size_t i = 1; i < s_threadCount && elapsedMs(since) < kStopWaitMs;) {
        const int state = s_threads[i].state.load(std::memory_order_acquire);
        if (state != Asked && state != Recording)
            ++i;
        else
            ::nanosleep(&pause, nullptr);
    }
    for (size_t i = 1; i < s_threadCount; ++i)
        readBlockedThread(s_threads[i]);
}

void recordAnsweringThread(const ucontext_t* context) {
    const int tid = int(::syscall(SYS_gettid));
    for (size_t i = 1; context && i < s_threadCount; ++i) {
        ThreadRecord& thread = s_threads[i];
        int expected = Asked;
        if (thread.tid.load(std::memory_order_acquire) == tid &&
            thread.state.compare_exchange_strong(expected, Recording)) {
            record(thread, context);
            thread.state.store(Stopped, std::memory_order_release);
            break;
        }
    }
}

size_t threadCount() {
    return s_threadCount;
}

const ThreadRecord& thread(size_t index) {
    return s_threads[index];
}

bool hasRegisters(const ThreadRecord& thread) {
    const int state = thread.state.load(std::memory_order_acquire);
    return state == Stopped || state == Blocked;
}

} // namespace DkOs::CoreDump

#endif
