#pragma once

#include <csignal>
#include <ucontext.h>

namespace DkOs {

/**
 * Writes an ELF core file of the calling process to fd, as gdb loads it together with
 * the executable: a note segment (the failing thread's registers from context, process
 * info, signal info, auxiliary vector, mapped files) and one load segment per mapping of
 * /proc/self/maps, with the contents of every readable one. Pages that cannot be read
 * stay zero in the file.
 *
 * Async-signal-safe, for use in a fatal-signal handler: it uses only system calls and
 * static buffers, so it must not run in two threads at once. Only the failing thread's
 * registers are known; the other threads appear as memory only. x86-64 only; elsewhere
 * it writes nothing and returns false.
 */
bool writeCoreDump(int fd, int signo, const siginfo_t* info, const ucontext_t* context);

} // namespace DkOs
