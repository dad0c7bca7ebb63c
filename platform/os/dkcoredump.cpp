#include "dkcoredump.h"

#if defined(__x86_64__) && defined(__linux__)

#include <algorithm>
#include <asm/prctl.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <linux/futex.h>
#include <sys/procfs.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <unistd.h>

namespace {

constexpr size_t kPageSize = 4096;
constexpr size_t kMapsBufferSize = 4 << 20;
constexpr size_t kMaxMappings = 16384;
constexpr size_t kMaxRanges = 16384;
constexpr size_t kMaxThreads = 1024;
constexpr size_t kMaxSegments = kMaxMappings + 2 * kMaxRanges;
constexpr size_t kNotesBufferSize = 4 << 20;
constexpr size_t kSmallFileSize = 8192;
constexpr size_t kChunkSize = 1 << 20;
constexpr uint32_t kNoteFile = 0x46494c45;    // NT_FILE
constexpr uint32_t kNoteSiginfo = 0x53494749; // NT_SIGINFO

// What is kept of a thread's stack: a little below the stack pointer (the red zone and
// what a signal pushed), the frames above it up to a cap, and the top of the mapping,
// where the thread library keeps the thread's descriptor and static TLS.
constexpr uint64_t kBelowStackPointer = 16 << 10;
constexpr uint64_t kAboveStackPointer = 1 << 20;
constexpr uint64_t kAboveFailingStackPointer = 4 << 20;
constexpr uint64_t kStackTop = 16 << 10;
// Writable data besides the stacks: modules' own data first, then small anonymous
// mappings, while the total stays within the budget. Large mappings (the heap's arenas,
// the engine's pools) never go in.
constexpr uint64_t kModuleDataMax = 2 << 20;
constexpr uint64_t kSmallMappingMax = 256 << 10;
constexpr uint64_t kDataBudget = 16 << 20;
// How long the other threads have to answer the stop signal.
constexpr long kStopWaitMs = 1000;

struct Mapping {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint32_t flags; // PF_R | PF_W | PF_X
    const char* path;
    bool readable; // may be read without harm
    bool shared;
};

struct LinuxDirent {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

struct Range {
    uint64_t start;
    uint64_t end;
};

// Asked: signalled, not answered yet; Deaf: blocks the signal, so not asked; Recording:
// answering; Stopped: its registers are here; Blocked: it did not answer, and only its stack
// and instruction pointers are known.
enum ThreadState : int { Gone = 0, Asked, Deaf, Recording, Stopped, Blocked };

struct ThreadRecord {
    std::atomic<int> tid;
    std::atomic<int> state;
    user_regs_struct regs;
    user_fpregs_struct fpregs;
    bool hasFpregs;
};

// Filled in the handler; static so that nothing is allocated there.
char s_maps[kMapsBufferSize];
Mapping s_mappings[kMaxMappings];
size_t s_mappingCount;
Range s_ranges[kMaxRanges];
size_t s_rangeCount;
Elf64_Phdr s_headers[kMaxSegments + 1];
unsigned char s_notes[kNotesBufferSize];
size_t s_notesSize;
char s_auxv[kSmallFileSize];
char s_small[kSmallFileSize];
ThreadRecord s_threads[kMaxThreads];
std::atomic<size_t> s_threadCount{0};
int s_memFd = -1;
std::atomic<int> s_parked{0}; // never changes: stopped threads wait on it until the process ends

size_t readWholeFile(const char* path, char* buffer, size_t capacity) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t size = 0;
    while (size < capacity) {
        const ssize_t n = ::read(fd, buffer + size, capacity - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += size_t(n);
    }
    ::close(fd);
    return size;
}

// Reads the process's own memory without touching it: an unmapped or unreadable address
// gives false instead of a second fault.
bool peek(uint64_t address, void* out, size_t size) {
    return s_memFd >= 0 && ::pread(s_memFd, out, size, off_t(address)) == ssize_t(size);
}

bool parseHex(const char*& p, uint64_t& value) {
    value = 0;
    const char* begin = p;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uint64_t(c - 'a' + 10);
        else
            break;
    }
    return p != begin;
}

void skipField(const char*& p) {
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Memory that reading could disturb or that the kernel refuses: device mappings and
// the kernel's own pages.
bool mayRead(const Mapping& m) {
    if (!(m.flags & PF_R))
        return false;
    if (startsWith(m.path, "[vvar") || startsWith(m.path, "[vsyscall]"))
        return false;
    if (startsWith(m.path, "/dev/") && !startsWith(m.path, "/dev/shm/") && !startsWith(m.path, "/dev/zero"))
        return false;
    return true;
}

bool isFile(const Mapping& m) {
    return m.path[0] == '/';
}

bool endsWith(const char* text, const char* suffix) {
    const size_t size = std::strlen(text);
    const size_t suffixSize = std::strlen(suffix);
    return size >= suffixSize && std::strcmp(text + size - suffixSize, suffix) == 0;
}

// A file that a debugger could open again: not removed, not shared memory with a name.
bool isListedFile(const Mapping& m) {
    return isFile(m) && !endsWith(m.path, " (deleted)") && !startsWith(m.path, "/memfd:") &&
           !startsWith(m.path, "/SYSV") && !startsWith(m.path, "/dev/");
}

// One line: "start-end perms offset dev inode   path", terminated in place.
bool parseMapping(char* line, Mapping& m) {
    const char* p = line;
    if (!parseHex(p, m.start) || *p++ != '-' || !parseHex(p, m.end) || *p++ != ' ')
        return false;
    m.flags = (p[0] == 'r' ? PF_R : 0) | (p[1] == 'w' ? PF_W : 0) | (p[2] == 'x' ? PF_X : 0);
    m.shared = p[3] == 's';
    skipField(p);
    if (!parseHex(p, m.offset))
        return false;
    skipField(p);
    skipField(p); // device
    skipField(p); // inode, then the blanks before the path
    m.path = p;
    m.readable = mayRead(m);
    return m.end > m.start;
}

bool readMappings() {
    const size_t size = readWholeFile("/proc/self/maps", s_maps, sizeof(s_maps) - 1);
    if (size == 0)
        return false;
    s_maps[size] = '\0';
    s_mappingCount = 0;
    char* line = s_maps;
    while (*line && s_mappingCount < kMaxMappings) {
        char* end = std::strchr(line, '\n');
        if (end)
            *end = '\0';
        Mapping m{};
        if (parseMapping(line, m) && !startsWith(m.path, "[vsyscall]"))
            s_mappings[s_mappingCount++] = m;
        if (!end)
            break;
        line = end + 1;
    }
    return s_mappingCount > 0;
}

const Mapping* mappingAt(uint64_t address) {
    size_t low = 0;
    size_t high = s_mappingCount;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (s_mappings[mid].end <= address)
            low = mid + 1;
        else
            high = mid;
    }
    return low < s_mappingCount && s_mappings[low].start <= address ? &s_mappings[low] : nullptr;
}

// Keeps [start, end), page-aligned, of whatever readable mappings it covers.
void keep(uint64_t start, uint64_t end) {
    start &= ~uint64_t(kPageSize - 1);
    end = (end + kPageSize - 1) & ~uint64_t(kPageSize - 1);
    if (end > start && s_rangeCount < kMaxRanges)
        s_ranges[s_rangeCount++] = {start, end};
}

// ---- the other threads' registers ----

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

// "/proc/self/task/<tid>/<name>" into path.
void taskFilePath(char* path, int tid, const char* name) {
    std::memcpy(path, "/proc/self/task/", 17);
    char digits[16];
    int n = 0;
    for (; tid > 0 && n < 15; tid /= 10)
        digits[n++] = char('0' + tid % 10);
    size_t at = std::strlen(path);
    while (n > 0)
        path[at++] = digits[--n];
    path[at++] = '/';
    std::memcpy(path + at, name, std::strlen(name) + 1);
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

// The failing thread is record 0; every other thread of /proc/self/task gets SIGSEGV and
// has kStopWaitMs to answer from the handler (parkThreadForCoreDump). One that blocks the
// signal (GLib's main-context thread blocks all of them) is not asked, and gives what
// readBlockedThread() can find.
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

bool hasRegisters(const ThreadRecord& thread) {
    const int state = thread.state.load(std::memory_order_acquire);
    return state == Stopped || state == Blocked;
}

// ---- what memory goes in ----

void keepStacks() {
    for (size_t i = 0; i < s_threadCount; ++i) {
        const ThreadRecord& thread = s_threads[i];
        if (!hasRegisters(thread))
            continue;
        const uint64_t sp = thread.regs.rsp;
        const Mapping* stack = mappingAt(sp);
        if (!stack)
            continue;
        const uint64_t above = i == 0 ? kAboveFailingStackPointer : kAboveStackPointer;
        keep(std::max(stack->start, sp - std::min(sp, kBelowStackPointer)), std::min(stack->end, sp + above));
        keep(std::max(stack->start, stack->end - kStackTop), stack->end);
    }
}

// The first page of every module: its ELF and program headers and the build-id note,
// which is how a debugger (and eu-unstrip) tell which build of a module was loaded.
void keepModuleHeaders() {
    for (size_t i = 0; i < s_mappingCount; ++i) {
        const Mapping& m = s_mappings[i];
        unsigned char magic[SELFMAG];
        if (isFile(m) && m.offset == 0 && m.readable && peek(m.start, magic, sizeof(magic)) &&
            std::memcmp(magic, ELFMAG, SELFMAG) == 0)
            keep(m.start, m.start + kPageSize);
        else if (startsWith(m.path, "[vdso]"))
            keep(m.start, m.end);
    }
}

// The dynamic linker's list of loaded modules, as a debugger walks it from the
// executable's DT_DEBUG: r_debug, each link_map, its name and its dynamic section.
void keepModuleList() {
    keep(uint64_t(&_r_debug), uint64_t(&_r_debug) + sizeof(_r_debug));
    link_map* next = _r_debug.r_map;
    for (int count = 0; next && count < 4096; ++count) {
        link_map node{};
        const uint64_t at = uint64_t(next);
        if (!peek(at, &node, sizeof(node)))
            break;
        keep(at, at + sizeof(node));
        char name[256];
        for (uint64_t p = uint64_t(node.l_name); p && peek(p, name, sizeof(name)); p += sizeof(name)) {
            keep(p, p + sizeof(name));
            if (std::memchr(name, '\0', sizeof(name)))
                break;
        }
        Elf64_Dyn dynamic[16];
        for (uint64_t p = uint64_t(node.l_ld); p && peek(p, dynamic, sizeof(dynamic)); p += sizeof(dynamic)) {
            keep(p, p + sizeof(dynamic));
            Elf64_Dyn* last = dynamic + sizeof(dynamic) / sizeof(dynamic[0]);
            if (std::find_if(dynamic, last, [](const Elf64_Dyn& d) { return d.d_tag == DT_NULL; }) != last)
                break;
        }
        next = node.l_next;
    }
}

// A module's private copy of its data, or the anonymous .bss right after it.
bool isModuleData(size_t i) {
    const Mapping& m = s_mappings[i];
    if (isFile(m))
        return true;
    return i > 0 && !m.path[0] && s_mappings[i - 1].end == m.start && isFile(s_mappings[i - 1]);
}

// Modules' writable data (.data, .got, .bss), then small anonymous mappings, smaller ones
// first, as long as the budget lasts: so the loader's and the C library's own state, which
// a debugger's thread library reads, is there even when the engine's large data is not.
// Shared mappings are files or another process's memory: never.
void keepData() {
    uint64_t spent = 0;
    auto takeUpTo = [&spent](bool moduleData, uint64_t above, uint64_t max) {
        for (size_t i = 0; i < s_mappingCount; ++i) {
            const Mapping& m = s_mappings[i];
            const uint64_t size = m.end - m.start;
            if (isModuleData(i) != moduleData || m.path[0] == '[' || !(m.flags & PF_W) || m.shared ||
                !m.readable || size <= above || size > max || spent + size > kDataBudget)
                continue;
            keep(m.start, m.end);
            spent += size;
        }
    };
    uint64_t above = 0;
    for (uint64_t max : {uint64_t(16) << 10, uint64_t(256) << 10, kModuleDataMax}) {
        takeUpTo(true, above, max);
        above = max;
    }
    takeUpTo(false, 0, 16 << 10);
    takeUpTo(false, 16 << 10, kSmallMappingMax);
}

// Sorts and joins the ranges, so that each byte is written once.
void mergeRanges() {
    std::sort(s_ranges, s_ranges + s_rangeCount,
              [](const Range& a, const Range& b) { return a.start < b.start; });
    size_t out = 0;
    for (size_t i = 0; i < s_rangeCount; ++i) {
        if (out > 0 && s_ranges[i].start <= s_ranges[out - 1].end)
            s_ranges[out - 1].end = std::max(s_ranges[out - 1].end, s_ranges[i].end);
        else
            s_ranges[out++] = s_ranges[i];
    }
    s_rangeCount = out;
}

// ---- notes ----

bool appendNote(uint32_t type, const void* desc, size_t size) {
    const size_t needed = sizeof(Elf64_Nhdr) + 8 + ((size + 3) & ~size_t(3));
    if (s_notesSize + needed > sizeof(s_notes))
        return false;
    Elf64_Nhdr header{};
    header.n_namesz = 5; // "CORE" and its zero
    header.n_descsz = uint32_t(size);
    header.n_type = type;
    unsigned char* out = s_notes + s_notesSize;
    std::memcpy(out, &header, sizeof(header));
    std::memcpy(out + sizeof(header), "CORE\0\0\0", 8);
    std::memcpy(out + sizeof(header) + 8, desc, size);
    std::memset(out + sizeof(header) + 8 + size, 0, needed - sizeof(header) - 8 - size);
    s_notesSize += needed;
    return true;
}

// A thread's NT_PRSTATUS and, right after it, its NT_FPREGSET: a debugger gives the
// floating-point registers to the thread whose status came last.
void appendThreadNotes(const ThreadRecord& thread, int signo, const siginfo_t* info) {
    static elf_prstatus status;
    std::memset(&status, 0, sizeof(status));
    status.pr_info.si_signo = signo;
    status.pr_info.si_code = info ? info->si_code : 0;
    status.pr_cursig = short(signo);
    status.pr_pid = thread.tid.load();
    status.pr_ppid = ::getppid();
    status.pr_pgrp = ::getpgrp();
    status.pr_sid = ::getsid(0);
    static_assert(sizeof(thread.regs) == sizeof(status.pr_reg), "register set layout");
    std::memcpy(&status.pr_reg, &thread.regs, sizeof(thread.regs));
    status.pr_fpvalid = thread.hasFpregs ? 1 : 0;
    appendNote(NT_PRSTATUS, &status, sizeof(status));
    if (thread.hasFpregs)
        appendNote(NT_FPREGSET, &thread.fpregs, sizeof(thread.fpregs));
}

void appendProcessNote() {
    static elf_prpsinfo process;
    std::memset(&process, 0, sizeof(process));
    process.pr_sname = 'R';
    process.pr_uid = ::getuid();
    process.pr_gid = ::getgid();
    process.pr_pid = ::getpid();
    process.pr_ppid = ::getppid();
    process.pr_pgrp = ::getpgrp();
    process.pr_sid = ::getsid(0);
    size_t size = readWholeFile("/proc/self/comm", s_small, sizeof(process.pr_fname));
    for (size_t i = 0; i < size && s_small[i] != '\n'; ++i)
        process.pr_fname[i] = s_small[i];
    size = readWholeFile("/proc/self/cmdline", s_small, sizeof(process.pr_psargs) - 1);
    for (size_t i = 0; i < size; ++i)
        process.pr_psargs[i] = s_small[i] ? s_small[i] : ' ';
    appendNote(NT_PRPSINFO, &process, sizeof(process));
}

// NT_FILE: count, page size, (start, end, offset in pages) per file mapping, then the
// names. With it a debugger reads the modules' code from the files themselves.
void appendFileNote() {
    uint64_t count = 0;
    size_t namesSize = 0;
    for (size_t i = 0; i < s_mappingCount; ++i) {
        if (isListedFile(s_mappings[i])) {
            ++count;
            namesSize += std::strlen(s_mappings[i].path) + 1;
        }
    }
    const size_t size = 16 + count * 24 + namesSize;
    const size_t needed = sizeof(Elf64_Nhdr) + 8 + ((size + 3) & ~size_t(3));
    if (count == 0 || s_notesSize + needed > sizeof(s_notes))
        return;
    Elf64_Nhdr header{};
    header.n_namesz = 5;
    header.n_descsz = uint32_t(size);
    header.n_type = kNoteFile;
    unsigned char* out = s_notes + s_notesSize;
    std::memset(out, 0, needed);
    std::memcpy(out, &header, sizeof(header));
    std::memcpy(out + sizeof(header), "CORE", 4);
    uint64_t* words = reinterpret_cast<uint64_t*>(out + sizeof(header) + 8);
    words[0] = count;
    words[1] = kPageSize;
    char* names = reinterpret_cast<char*>(words + 2 + count * 3);
    size_t n = 0;
    for (size_t i = 0; i < s_mappingCount; ++i) {
        const Mapping& m = s_mappings[i];
        if (!isListedFile(m))
            continue;
        words[2 + n * 3] = m.start;
        words[3 + n * 3] = m.end;
        words[4 + n * 3] = m.offset / kPageSize;
        const size_t length = std::strlen(m.path) + 1;
        std::memcpy(names, m.path, length);
        names += length;
        ++n;
    }
    s_notesSize += needed;
}

void appendNotes(int signo, const siginfo_t* info) {
    s_notesSize = 0;
    appendThreadNotes(s_threads[0], signo, info);
    appendProcessNote();
    if (info)
        appendNote(kNoteSiginfo, info, sizeof(siginfo_t));
    const size_t auxvSize = readWholeFile("/proc/self/auxv", s_auxv, sizeof(s_auxv));
    if (auxvSize > 0)
        appendNote(NT_AUXV, s_auxv, auxvSize);
    appendFileNote();
    for (size_t i = 1; i < s_threadCount; ++i) {
        if (hasRegisters(s_threads[i]))
            appendThreadNotes(s_threads[i], 0, nullptr);
    }
}

// ---- the file ----

bool writeAt(int fd, const void* data, size_t size, off_t offset) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// Copies memory into the file; pages the kernel cannot read (EFAULT) are left as holes.
void writeMemory(int fd, uint64_t start, uint64_t size, off_t offset) {
    uint64_t done = 0;
    while (done < size) {
        const uint64_t chunk = size - done < kChunkSize ? size - done : kChunkSize;
        if (!writeAt(fd, reinterpret_cast<const void*>(start + done), chunk, offset + off_t(done))) {
            for (uint64_t page = 0; page < chunk; page += kPageSize)
                writeAt(fd, reinterpret_cast<const void*>(start + done + page), kPageSize,
                        offset + off_t(done + page));
        }
        done += chunk;
    }
}

// One PT_LOAD per stretch of a mapping: kept stretches with their contents, the rest
// with none, so that the debugger still knows the whole address space.
size_t layOutSegments(off_t& offset) {
    size_t count = 0;
    size_t r = 0;
    auto add = [&](const Mapping& m, uint64_t start, uint64_t end, bool withContents) {
        if (end <= start || count >= kMaxSegments)
            return;
        Elf64_Phdr& load = s_headers[1 + count++];
        std::memset(&load, 0, sizeof(load));
        load.p_type = PT_LOAD;
        load.p_flags = m.flags;
        load.p_offset = uint64_t(offset);
        load.p_vaddr = start;
        load.p_memsz = end - start;
        load.p_filesz = withContents ? load.p_memsz : 0;
        load.p_align = kPageSize;
        offset += off_t(load.p_filesz);
    };
    for (size_t i = 0; i < s_mappingCount; ++i) {
        const Mapping& m = s_mappings[i];
        while (r < s_rangeCount && s_ranges[r].end <= m.start)
            ++r;
        uint64_t at = m.start;
        for (size_t k = r; m.readable && k < s_rangeCount && s_ranges[k].start < m.end; ++k) {
            const uint64_t start = std::max(s_ranges[k].start, m.start);
            const uint64_t end = std::min(s_ranges[k].end, m.end);
            add(m, at, start, false);
            add(m, start, end, true);
            at = end;
        }
        add(m, at, m.end, false);
    }
    return count;
}

} // namespace

namespace DkOs {

void parkThreadForCoreDump(const ucontext_t* context) {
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
    for (;;)
        ::syscall(SYS_futex, &s_parked, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

bool writeCoreDump(int fd, int signo, const siginfo_t* info, const ucontext_t* context) {
    if (fd < 0 || !context)
        return false;
    stopOtherThreads(context);
    if (!readMappings())
        return false;
    s_memFd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    s_rangeCount = 0;
    keepStacks();
    keepModuleHeaders();
    keepModuleList();
    keepData();
    mergeRanges();
    if (s_memFd >= 0)
        ::close(s_memFd);
    s_memFd = -1;
    appendNotes(signo, info);

    // The headers' number is known only after the layout; the layout needs where the
    // data starts. Lay out once to count, then again at the real offset.
    off_t offset = 0;
    size_t segmentCount = layOutSegments(offset);
    const off_t notesOffset = off_t(sizeof(Elf64_Ehdr) + (segmentCount + 1) * sizeof(Elf64_Phdr));
    offset = off_t((uint64_t(notesOffset) + s_notesSize + kPageSize - 1) & ~uint64_t(kPageSize - 1));
    segmentCount = layOutSegments(offset);

    Elf64_Phdr& note = s_headers[0];
    std::memset(&note, 0, sizeof(note));
    note.p_type = PT_NOTE;
    note.p_offset = uint64_t(notesOffset);
    note.p_filesz = s_notesSize;
    note.p_align = 4;

    Elf64_Ehdr elf{};
    std::memcpy(elf.e_ident, ELFMAG, SELFMAG);
    elf.e_ident[EI_CLASS] = ELFCLASS64;
    elf.e_ident[EI_DATA] = ELFDATA2LSB;
    elf.e_ident[EI_VERSION] = EV_CURRENT;
    elf.e_ident[EI_OSABI] = ELFOSABI_NONE;
    elf.e_type = ET_CORE;
    elf.e_machine = EM_X86_64;
    elf.e_version = EV_CURRENT;
    elf.e_phoff = sizeof(Elf64_Ehdr);
    elf.e_ehsize = sizeof(Elf64_Ehdr);
    elf.e_phentsize = sizeof(Elf64_Phdr);
    const size_t headerCount = segmentCount + 1;
    static_assert(kMaxSegments + 1 < PN_XNUM, "segment count fits e_phnum");
    elf.e_phnum = uint16_t(headerCount);

    if (!writeAt(fd, &elf, sizeof(elf), 0) ||
        !writeAt(fd, s_headers, headerCount * sizeof(Elf64_Phdr), off_t(sizeof(elf))) ||
        !writeAt(fd, s_notes, s_notesSize, notesOffset))
        return false;
    for (size_t i = 1; i < headerCount; ++i) {
        const Elf64_Phdr& load = s_headers[i];
        if (load.p_filesz > 0)
            writeMemory(fd, load.p_vaddr, load.p_filesz, off_t(load.p_offset));
    }
    // Unreadable pages at the end would otherwise leave the file short.
    return ::ftruncate(fd, offset) == 0;
}

} // namespace DkOs

#else

#include <unistd.h>

namespace DkOs {

void parkThreadForCoreDump(const ucontext_t*) {
    for (;;)
        ::pause();
}

bool writeCoreDump(int, int, const siginfo_t*, const ucontext_t*) {
    return false;
}

} // namespace DkOs

#endif
