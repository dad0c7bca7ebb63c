#if defined(__x86_64__) && defined(__linux__)

#include "dkcoredumpmemory.h"

#include "dkcoredumpmaps.h"
#include "dkcoredumpproc.h"
#include "dkcoredumpthreads.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace DkOs::CoreDump {

namespace {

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

Range s_ranges[kMaxRanges];
size_t s_rangeCount;
int s_memFd = -1;

// Reads the process's own memory without touching it: an unmapped or unreadable address
// gives false instead of a second fault.
bool peek(uint64_t address, void* out, size_t size) {
    return s_memFd >= 0 && ::pread(s_memFd, out, size, off_t(address)) == ssize_t(size);
}

// Keeps [start, end), page-aligned, of whatever readable mappings it covers.
void keep(uint64_t start, uint64_t end) {
    start &= ~uint64_t(kPageSize - 1);
    end = (end + kPageSize - 1) & ~uint64_t(kPageSize - 1);
    if (end > start && s_rangeCount < kMaxRanges)
        s_ranges[s_rangeCount++] = {start, end};
}

void keepStacks() {
    for (size_t i = 0; i < threadCount(); ++i) {
        const ThreadRecord& t = thread(i);
        if (!hasRegisters(t))
            continue;
        const uint64_t sp = t.regs.rsp;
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
    for (size_t i = 0; i < mappingCount(); ++i) {
        const Mapping& m = mapping(i);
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
    const Mapping& m = mapping(i);
    if (isFile(m))
        return true;
    return i > 0 && !m.path[0] && mapping(i - 1).end == m.start && isFile(mapping(i - 1));
}

// Modules' writable data (.data, .got, .bss), then small anonymous mappings, smaller ones
// first, as long as the budget lasts: so the loader's and the C library's own state, which
// a debugger's thread library reads, is there even when the engine's large data is not.
// Shared mappings are files or another process's memory: never.
void keepData() {
    uint64_t spent = 0;
    auto takeUpTo = [&spent](bool moduleData, uint64_t above, uint64_t max) {
        for (size_t i = 0; i < mappingCount(); ++i) {
            const Mapping& m = mapping(i);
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

} // namespace

void chooseMemory() {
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
}

size_t rangeCount() {
    return s_rangeCount;
}

const Range& range(size_t index) {
    return s_ranges[index];
}

} // namespace DkOs::CoreDump

#endif
