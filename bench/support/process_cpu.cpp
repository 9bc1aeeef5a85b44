#include "bench/support/process_cpu.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

namespace benchsupport {

double cpuMicros(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may itself contain spaces or parentheses, so fields are counted from the last
  // closing one.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  // At 100 ticks a second, 3 + 2 ticks give 50000.
  return (utime + stime) * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

CpuPerIteration::CpuPerIteration(std::string selfName, pid_t self, std::string peerName, pid_t peer)
    : self_{std::move(selfName) + "CpuUs", self, cpuMicros(self)},
      peer_{std::move(peerName) + "CpuUs", peer, cpuMicros(peer)} {}

void CpuPerIteration::report(benchmark::State& state, double iterations) const {
  if (iterations <= 0) return;
  for (const Side* side : {&self_, &peer_}) {
    state.counters[side->counter] = (cpuMicros(side->pid) - side->before) / iterations;
  }
}

}  // namespace benchsupport
