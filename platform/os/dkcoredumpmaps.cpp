/*
 * Turns the text of /proc/self/maps into a static table of mappings that the rest of the dump
 * indexes and searches. readMappings() must run first, since the lookups see only what its last
 * call stored. Each path points into the text buffer instead of being copied, so another read
 * overwrites the paths handed out before. Nothing is allocated, as this runs inside a fatal-signal
 * handler.
 */
#if defined(__x86_64__) && defined(__linux__)

#include "dkcoredumpmaps.h"

#include "dkcoredumpproc.h"

#include <cstring>
#include <elf.h>

namespace DkOs::CoreDump {

namespace {

constexpr size_t kMapsBufferSize = 4 << 20;

// Filled in the handler; static so that nothing is allocated there.
char s_maps[kMapsBufferSize];
Mapping s_mappings[kMaxMappings];
size_t s_mappingCount;

// Memory that reading could disturb or that the kernel refuses: device mappings and
// the kernel's own pages.
bool mayRead(const Mapping& m) {
    if (!(m.flags & PF_R))
        return false;
    if (startsWith(m.path, "[vvar") || startsWith(m.path, "[vsyscall]"))
        return false;
    // Shared memory under /dev/shm and mappings of /dev/zero are ordinary memory despite their
    // path, so they stay readable.
    if (startsWith(m.path, "/dev/") && !startsWith(m.path, "/dev/shm/") && !startsWith(m.path, "/dev/zero"))
        return false;
    return true;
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

} // namespace

bool readMappings() {
    // One byte is held back for the terminator that the line loop stops at.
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
        // Dropped entirely, so it gets no segment, while an unreadable mapping stays in the table
        // and is described without contents.
        if (parseMapping(line, m) && !startsWith(m.path, "[vsyscall]"))
            s_mappings[s_mappingCount++] = m;
        if (!end)
            break;
        line = end + 1;
    }
    return s_mappingCount > 0;
}

size_t mappingCount() {
    return s_mappingCount;
}

const Mapping& mapping(size_t index) {
    return s_mappings[index];
}

// Binary search for the first mapping that ends above the address; it relies on address order.
// With 0x1000-0x3000 and 0x5000-0x6000, address 0x3000 selects the second, whose start lies above
// it, so the result is null.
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

bool isFile(const Mapping& m) {
    return m.path[0] == '/';
}

// The kernel appends " (deleted)" to the path of an unlinked file, and shows System V shared
// memory as /SYSV plus its key.
bool isListedFile(const Mapping& m) {
    return isFile(m) && !endsWith(m.path, " (deleted)") && !startsWith(m.path, "/memfd:") &&
           !startsWith(m.path, "/SYSV") && !startsWith(m.path, "/dev/");
}

} // namespace DkOs::CoreDump

#endif
