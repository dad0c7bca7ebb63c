#include "dkcoredump.h"

#if defined(__x86_64__) && defined(__linux__)

#include <asm/prctl.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/procfs.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <unistd.h>

namespace {

constexpr size_t kPageSize = 4096;
constexpr size_t kMapsBufferSize = 4 << 20;
constexpr size_t kMaxMappings = 16384;
constexpr size_t kNotesBufferSize = 2 << 20;
constexpr size_t kSmallFileSize = 8192;
constexpr size_t kChunkSize = 1 << 20;
constexpr uint32_t kNoteFile = 0x46494c45;    // NT_FILE
constexpr uint32_t kNoteSiginfo = 0x53494749; // NT_SIGINFO

struct Mapping {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint32_t flags; // PF_R | PF_W | PF_X
    const char* path;
    bool dumped;
};

// Filled in the handler; static so that nothing is allocated there.
char s_maps[kMapsBufferSize];
Mapping s_mappings[kMaxMappings];
size_t s_mappingCount;
Elf64_Phdr s_headers[kMaxMappings + 1];
unsigned char s_notes[kNotesBufferSize];
size_t s_notesSize;
char s_auxv[kSmallFileSize];
char s_small[kSmallFileSize];

size_t readWholeFile(const char* path, char* buffer, size_t capacity)
{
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

bool parseHex(const char*& p, uint64_t& value)
{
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

void skipField(const char*& p)
{
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Memory that reading could disturb or that the kernel refuses: device mappings and
// the kernel's own pages.
bool worthDumping(const Mapping& m)
{
    if (!(m.flags & PF_R))
        return false;
    if (startsWith(m.path, "[vvar") || startsWith(m.path, "[vsyscall]"))
        return false;
    if (startsWith(m.path, "/dev/") && !startsWith(m.path, "/dev/shm/") && !startsWith(m.path, "/dev/zero"))
        return false;
    return true;
}

// One line: "start-end perms offset dev inode   path", terminated in place.
bool parseMapping(char* line, Mapping& m)
{
    const char* p = line;
    if (!parseHex(p, m.start) || *p++ != '-' || !parseHex(p, m.end) || *p++ != ' ')
        return false;
    m.flags = (p[0] == 'r' ? PF_R : 0) | (p[1] == 'w' ? PF_W : 0) | (p[2] == 'x' ? PF_X : 0);
    skipField(p);
    if (!parseHex(p, m.offset))
        return false;
    skipField(p);
    skipField(p); // device
    skipField(p); // inode, then the blanks before the path
    m.path = p;
    m.dumped = worthDumping(m);
    return m.end > m.start;
}

bool readMappings()
{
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

bool appendNote(uint32_t type, const void* desc, size_t size)
{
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

void appendStatusNote(int signo, const siginfo_t* info, const ucontext_t* context)
{
    static elf_prstatus status;
    std::memset(&status, 0, sizeof(status));
    status.pr_info.si_signo = signo;
    status.pr_info.si_code = info ? info->si_code : 0;
    status.pr_cursig = short(signo);
    status.pr_pid = pid_t(::syscall(SYS_gettid));
    status.pr_ppid = ::getppid();
    status.pr_pgrp = ::getpgrp();
    status.pr_sid = ::getsid(0);

    user_regs_struct regs{};
    const greg_t* g = context->uc_mcontext.gregs;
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
    static_assert(sizeof(regs) == sizeof(status.pr_reg), "register set layout");
    std::memcpy(&status.pr_reg, &regs, sizeof(regs));
    status.pr_fpvalid = context->uc_mcontext.fpregs ? 1 : 0;
    appendNote(NT_PRSTATUS, &status, sizeof(status));
    if (context->uc_mcontext.fpregs)
        appendNote(NT_FPREGSET, context->uc_mcontext.fpregs, sizeof(user_fpregs_struct));
}

void appendProcessNote()
{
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

// NT_FILE: count, page size, (start, end, offset in pages) per file mapping, then the names.
void appendFileNote()
{
    uint64_t count = 0;
    size_t namesSize = 0;
    for (size_t i = 0; i < s_mappingCount; ++i) {
        if (s_mappings[i].path[0] == '/') {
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
        if (m.path[0] != '/')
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

bool writeAt(int fd, const void* data, size_t size, off_t offset)
{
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

// Copies a mapping into the file; pages the kernel cannot read (EFAULT) are left as holes.
void writeMemory(int fd, uint64_t start, uint64_t size, off_t offset)
{
    uint64_t done = 0;
    while (done < size) {
        const uint64_t chunk = size - done < kChunkSize ? size - done : kChunkSize;
        if (writeAt(fd, reinterpret_cast<const void*>(start + done), chunk, offset + off_t(done))) {
            done += chunk;
            continue;
        }
        for (uint64_t page = 0; page < chunk; page += kPageSize)
            writeAt(fd, reinterpret_cast<const void*>(start + done + page), kPageSize,
                    offset + off_t(done + page));
        done += chunk;
    }
}

} // namespace

namespace DkOs {

bool writeCoreDump(int fd, int signo, const siginfo_t* info, const ucontext_t* context)
{
    if (fd < 0 || !context || !readMappings())
        return false;

    s_notesSize = 0;
    appendStatusNote(signo, info, context);
    appendProcessNote();
    if (info)
        appendNote(kNoteSiginfo, info, sizeof(siginfo_t));
    const size_t auxvSize = readWholeFile("/proc/self/auxv", s_auxv, sizeof(s_auxv));
    if (auxvSize > 0)
        appendNote(NT_AUXV, s_auxv, auxvSize);
    appendFileNote();

    const size_t headerCount = s_mappingCount + 1;
    const off_t notesOffset = off_t(sizeof(Elf64_Ehdr) + headerCount * sizeof(Elf64_Phdr));
    off_t offset = off_t((uint64_t(notesOffset) + s_notesSize + kPageSize - 1) & ~uint64_t(kPageSize - 1));

    Elf64_Phdr& note = s_headers[0];
    std::memset(&note, 0, sizeof(note));
    note.p_type = PT_NOTE;
    note.p_offset = uint64_t(notesOffset);
    note.p_filesz = s_notesSize;
    note.p_align = 4;
    for (size_t i = 0; i < s_mappingCount; ++i) {
        const Mapping& m = s_mappings[i];
        Elf64_Phdr& load = s_headers[i + 1];
        std::memset(&load, 0, sizeof(load));
        load.p_type = PT_LOAD;
        load.p_flags = m.flags;
        load.p_offset = uint64_t(offset);
        load.p_vaddr = m.start;
        load.p_memsz = m.end - m.start;
        load.p_filesz = m.dumped ? load.p_memsz : 0;
        load.p_align = kPageSize;
        offset += off_t(load.p_filesz);
    }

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
    elf.e_phnum = uint16_t(headerCount);

    if (!writeAt(fd, &elf, sizeof(elf), 0) ||
        !writeAt(fd, s_headers, headerCount * sizeof(Elf64_Phdr), off_t(sizeof(elf))) ||
        !writeAt(fd, s_notes, s_notesSize, notesOffset))
        return false;
    for (size_t i = 0; i < s_mappingCount; ++i) {
        const Elf64_Phdr& load = s_headers[i + 1];
        if (load.p_filesz > 0)
            writeMemory(fd, load.p_vaddr, load.p_filesz, off_t(load.p_offset));
    }
    // Unreadable pages at the end would otherwise leave the file short.
    return ::ftruncate(fd, offset) == 0;
}

} // namespace DkOs

#else

namespace DkOs {

bool writeCoreDump(int, int, const siginfo_t*, const ucontext_t*)
{
    return false;
}

} // namespace DkOs

#endif
