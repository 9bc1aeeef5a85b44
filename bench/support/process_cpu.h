// The CPU time a process has spent, for benchmarks that count what each side
// of a cross-process exchange costs.
#pragma once

#include <sys/types.h>

namespace benchsupport {

// CPU time a process has used so far, in microseconds (user and system,
// every thread); 0 when it cannot be read.
double cpuMicros(pid_t pid);

}  // namespace benchsupport
