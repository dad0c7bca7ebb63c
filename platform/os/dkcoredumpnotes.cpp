#if defined(__x86_64__) && defined(__linux__)

#include "dkcoredumpnotes.h"

#include "dkcoredumpmaps.h"
#include "dkcoredumpproc.h"
#include "dkcoredumpthreads.h"

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <sys/procfs.h>
#include <unistd.h>

namespace DkOs::CoreDump {

namespace {

constexpr size_t kNotesBufferSize = 4 << 20;
constexpr size_t kSmallFileSize = 8192;
constexpr uint32_t kNoteFile = 0x46494c45;    // NT_FILE
constexpr uint32_t kNoteSiginfo = 0x53494749; // NT_SIGINFO

unsigned char s_notes[kNotesBufferSize];
size_t s_notesSize;
char s_auxv[kSmallFileSize];
char s_small[kSmallFileSize];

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
    for (size_t i = 0; i < mappingCount(); ++i) {
        if (isListedFile(mapping(i))) {
            ++count;
            namesSize += std::strlen(mapping(i).path) + 1;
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
    for (size_t i = 0; i < mappingCount(); ++i) {
        const Mapping& m = mapping(i);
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

} // namespace

void appendNotes(int signo, const siginfo_t* info) {
    s_notesSize = 0;
    appendThreadNotes(thread(0), signo, info);
    appendProcessNote();
    if (info)
        appendNote(kNoteSiginfo, info, sizeof(siginfo_t));
    const size_t auxvSize = readWholeFile("/proc/self/auxv", s_auxv, sizeof(s_auxv));
    if (auxvSize > 0)
        appendNote(NT_AUXV, s_auxv, auxvSize);
    appendFileNote();
    for (size_t i = 1; i < threadCount(); ++i) {
        if (hasRegisters(thread(i)))
            appendThreadNotes(thread(i), 0, nullptr);
    }
}

const unsigned char* notes() {
    return s_notes;
}

size_t notesSize() {
    return s_notesSize;
}

} // namespace DkOs::CoreDump

#endif
