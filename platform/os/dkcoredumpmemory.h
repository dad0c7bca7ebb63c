#pragma once

#include <cstddef>
#include <cstdint>

// What memory goes into the dump with its contents: stacks, module headers, the loader's
// module list and small writable data, as sorted, joined page-aligned ranges.
namespace DkOs::CoreDump {

constexpr size_t kMaxRanges = 16384;

struct Range {
    uint64_t start;
    uint64_t end;
};

/** Chooses the ranges from the mappings and threads read before. */
void chooseMemory();
size_t rangeCount();
const Range& range(size_t index);

} // namespace DkOs::CoreDump
