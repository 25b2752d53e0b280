#pragma once

// What /proc tells of a running program: its processor time, memory, input taken, state and
// child. The tests and the benchmarks look at the game from outside this way.

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace quorble::harness {

// Processor time of a process and all its threads, user and system, in clock ticks (0 once it
// is gone).
long cpuTicks(pid_t pid);

// A field of /proc/<pid>/status, in kB for the memory figures (VmHWM, VmRSS, ...), or nothing.
std::optional<long> procStatus(pid_t pid, std::string_view field);

// Bytes the process has read so far, from /proc/<pid>/io.
std::optional<long long> bytesRead(pid_t pid);

// The state letter of /proc/<pid>/stat ('T' when stopped), or 0.
char processState(pid_t pid);

// The one child process of pid, or 0.
pid_t childOf(pid_t pid);

}  // namespace quorble::harness
