#pragma once

#include <csignal>
#include <ucontext.h>

namespace DkOs {

/**
 * Writes a compact ELF core file of the calling process to fd, as gdb loads it together
 * with the executable and its libraries from disk:
 * - notes: every thread's registers (NT_PRSTATUS and NT_FPREGSET, the failing thread's
 *   from context and first), process info, signal info, auxiliary vector and the file
 *   mappings (NT_FILE);
 * - memory: each thread's stack around its stack pointer and the top of its stack
 *   mapping, the first page of every module (its headers and build id), the loader's
 *   module list, and writable data of modules and small anonymous mappings, smaller
 *   ones first, within a budget of 16 MiB. File contents and large mappings stay out;
 *   every mapping is still described, without contents.
 *
 * To get the other threads' registers it sends each of them SIGSEGV: the process's
 * SIGSEGV handler, seeing that a thread is already handling a fatal signal, must call
 * parkThreadForCoreDump(). A thread that blocks the signal, or has not answered within a
 * second, appears with its stack and instruction pointers only, when it waits in a
 * system call.
 *
 * Async-signal-safe, for use in a fatal-signal handler: it uses only system calls and
 * static buffers, so it must not run in two threads at once. x86-64 only; elsewhere it
 * writes nothing and returns false.
 */
bool writeCoreDump(int fd, int signo, const siginfo_t* info, const ucontext_t* context);

/**
 * For a fatal-signal handler entered while another thread is handling one: leaves this
 * thread's registers from context for the dump being written, if it asked for them, and
 * waits until the process ends. Async-signal-safe.
 */
[[noreturn]] void parkThreadForCoreDump(const ucontext_t* context);

} // namespace DkOs
