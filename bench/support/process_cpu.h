// The CPU time a process has spent, for benchmarks that count what each side
// of a cross-process exchange costs.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <string>

namespace benchsupport {

// CPU time a process has used so far, in microseconds (user and system,
// every thread); 0 when it cannot be read.
double cpuMicros(pid_t pid);

// The CPU time two processes spend from its making until report(), per
// iteration, as a counter for each ("<name>CpuUs"). Everything the
// exchange involves shares one CPU, so these and the bus daemon's make up
// the wall time, unless other programs took turns on it too.
class CpuPerIteration {
 public:
  CpuPerIteration(std::string selfName, pid_t self, std::string peerName, pid_t peer);
  void report(benchmark::State& state, double iterations) const;

 private:
  struct Side {
    std::string counter;
    pid_t pid;
    double before;
  };
  Side self_;
  Side peer_;
};

}  // namespace benchsupport
