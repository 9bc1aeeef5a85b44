// Figures that Linux gives of a running process, for the tests and load
// tools that bound what a process may hold.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace process {

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when the process
// or the field is not there.
long statusKb(pid_t pid, const char* field);

// How many file descriptors the process has open; 0 when it is not there.
size_t openDescriptors(pid_t pid);

// How many threads the process has, as the kernel counts them; 0 when it
// is not there.
int threadCount(pid_t pid);

// A TCP connection to PORT on the loopback address; -1 when it cannot connect.
int connectToLoopback(int port);

}  // namespace process
