#pragma once

#include <atomic>
#include <cstddef>
#include <sys/user.h>
#include <ucontext.h>

// Every thread's registers for the dump: the failing thread's from its signal context,
// the others' as they answer the stop signal, or what /proc shows of those that do not.
namespace DkOs::CoreDump {

// Asked: signalled, not answered yet; Deaf: blocks the signal, so not asked; Recording:
// answering; Stopped: its registers are here; Blocked: it did not answer, and only its stack
// and instruction pointers are known.
enum ThreadState : int { Gone = 0, Asked, Deaf, Recording, Stopped, Blocked };

struct ThreadRecord {
    std::atomic<int> tid;
    std::atomic<int> state;
    user_regs_struct regs;
    user_fpregs_struct fpregs;
    bool hasFpregs;
};

/**
 * The failing thread is record 0, from `context`; every other thread of the process is
 * asked for its registers and waited for, up to a second.
 */
void stopOtherThreads(const ucontext_t* context);
/** For a thread that answers the stop signal: leaves its registers from `context`, if asked. */
void recordAnsweringThread(const ucontext_t* context);
size_t threadCount();
const ThreadRecord& thread(size_t index);
/** Whether the record holds registers (all of them, or the stack and instruction pointers). */
bool hasRegisters(const ThreadRecord& thread);

} // namespace DkOs::CoreDump
