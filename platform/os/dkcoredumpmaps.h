#pragma once

#include <cstddef>
#include <cstdint>

// The process's mappings as /proc/self/maps lists them, read into a static table.
namespace DkOs::CoreDump {

constexpr size_t kPageSize = 4096;
constexpr size_t kMaxMappings = 16384;

struct Mapping {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint32_t flags; // PF_R | PF_W | PF_X
    const char* path;
    bool readable; // may be read without harm
    bool shared;
};

/** Reads the table again, in address order; false when there is nothing. */
bool readMappings();
size_t mappingCount();
const Mapping& mapping(size_t index);
/** The mapping that holds `address`, or null. */
const Mapping* mappingAt(uint64_t address);
bool isFile(const Mapping& m);
/** A file that a debugger could open again: not removed, not shared memory with a name. */
bool isListedFile(const Mapping& m);

} // namespace DkOs::CoreDump
