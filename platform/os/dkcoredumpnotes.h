#pragma once

#include <csignal>
#include <cstddef>

// The dump's notes: every thread's registers, the process, the signal, the auxiliary
// vector and the file mappings, in a static buffer.
namespace DkOs::CoreDump {

/** Writes the notes again from the mappings and threads read before. */
void appendNotes(int signo, const siginfo_t* info);
const unsigned char* notes();
size_t notesSize();

} // namespace DkOs::CoreDump
