#pragma once

#include <cstddef>
#include <cstdint>

// Reading /proc files and their text inside a fatal-signal handler: system calls and
// caller-given buffers only.
namespace DkOs::CoreDump {

/** Up to `capacity` bytes of the file at `path`; 0 when it cannot be read. */
size_t readWholeFile(const char* path, char* buffer, size_t capacity);
/** Lower-case hex digits at p, p moved past them; false when there are none. */
bool parseHex(const char*& p, uint64_t& value);
/** Moves p past the field it is in and the blanks after it. */
void skipField(const char*& p);
bool startsWith(const char* text, const char* prefix);
bool endsWith(const char* text, const char* suffix);
/** "/proc/self/task/<tid>/<name>" into path (64 bytes are enough). */
void taskFilePath(char* path, int tid, const char* name);

} // namespace DkOs::CoreDump
