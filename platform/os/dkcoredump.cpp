#include "dkcoredump.h"

#if defined(__x86_64__) && defined(__linux__)

#include "dkcoredumpmaps.h"
#include "dkcoredumpmemory.h"
#include "dkcoredumpnotes.h"
#include "dkcoredumpthreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// The file: the ELF header, a PT_NOTE and one PT_LOAD per stretch of every mapping, the
// notes, then the contents of the kept memory, page-aligned.

namespace DkOs::CoreDump {

namespace {

constexpr size_t kMaxSegments = kMaxMappings + 2 * kMaxRanges;
constexpr size_t kChunkSize = 1 << 20;

Elf64_Phdr s_headers[kMaxSegments + 1];
std::atomic<int> s_parked{0}; // never changes: stopped threads wait on it until the process ends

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
    for (size_t i = 0; i < mappingCount(); ++i) {
        const Mapping& m = mapping(i);
        while (r < rangeCount() && range(r).end <= m.start)
            ++r;
        uint64_t at = m.start;
        for (size_t k = r; m.readable && k < rangeCount() && range(k).start < m.end; ++k) {
            const uint64_t start = std::max(range(k).start, m.start);
            const uint64_t end = std::min(range(k).end, m.end);
            add(m, at, start, false);
            add(m, start, end, true);
            at = end;
        }
        add(m, at, m.end, false);
    }
    return count;
}

[[noreturn]] void parkThread(const ucontext_t* context) {
    recordAnsweringThread(context);
    for (;;)
        ::syscall(SYS_futex, &s_parked, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

bool writeFile(int fd, int signo, const siginfo_t* info, const ucontext_t* context) {
    if (fd < 0 || !context)
        return false;
    stopOtherThreads(context);
    if (!readMappings())
        return false;
    chooseMemory();
    appendNotes(signo, info);

    // The headers' number is known only after the layout; the layout needs where the
    // data starts. Lay out once to count, then again at the real offset.
    off_t offset = 0;
    size_t segmentCount = layOutSegments(offset);
    const off_t notesOffset = off_t(sizeof(Elf64_Ehdr) + (segmentCount + 1) * sizeof(Elf64_Phdr));
    offset = off_t((uint64_t(notesOffset) + notesSize() + kPageSize - 1) & ~uint64_t(kPageSize - 1));
    segmentCount = layOutSegments(offset);

    Elf64_Phdr& note = s_headers[0];
    std::memset(&note, 0, sizeof(note));
    note.p_type = PT_NOTE;
    note.p_offset = uint64_t(notesOffset);
    note.p_filesz = notesSize();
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
        !writeAt(fd, notes(), notesSize(), notesOffset))
        return false;
    for (size_t i = 1; i < headerCount; ++i) {
        const Elf64_Phdr& load = s_headers[i];
        if (load.p_filesz > 0)
            writeMemory(fd, load.p_vaddr, load.p_filesz, off_t(load.p_offset));
    }
    // Unreadable pages at the end would otherwise leave the file short.
    return ::ftruncate(fd, offset) == 0;
}

} // namespace

} // namespace DkOs::CoreDump

namespace DkOs {

void parkThreadForCoreDump(const ucontext_t* context) {
    CoreDump::parkThread(context);
}

bool writeCoreDump(int fd, int signo, const siginfo_t* info, const ucontext_t* context) {
    return CoreDump::writeFile(fd, signo, info, context);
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
