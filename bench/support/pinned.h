// Plumbing for benchmarks that cross processes: a private bus and peer
// programs, all pinned to one CPU.
//
// On a virtual machine a wake-up on another CPU costs 30-35 us, which would
// swamp what a round trip through the bus daemon really costs; with the
// benchmark, the daemon and the peer on one CPU every benchmark compares
// like with like.
//
//   benchsupport::PinnedSetup pinned;                  // pins this thread, starts the bus
//   auto peer = pinned.startPeer(benchsupport::peerProgram(), {"raw-echo"});
//   if (!peer) ...                                     // it did not say "ready"
//
// Make it in the benchmark's own thread, before the bus transport is first
// used: the address is read once, and threads made afterwards inherit the pin.
#pragma once

#include <sched.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"

namespace benchsupport {

// The CPU everything is pinned to: the first one this process may use.
int benchCpu();

class PinnedSetup {
 public:
  PinnedSetup();   // pins the calling thread to benchCpu() and starts a pinned bus
  ~PinnedSetup();  // stops the bus and restores the thread's CPUs
  PinnedSetup(const PinnedSetup&) = delete;
  PinnedSetup& operator=(const PinnedSetup&) = delete;

  const std::string& address() const { return bus_->address(); }
  // How a program is started pinned to the same CPU, on the bus.
  testsupport::ChildProcess::Options peerOptions() const;
  // Starts a program so, and waits for its first line, "ready"; null when
  // it says something else or nothing within ten seconds.
  std::unique_ptr<testsupport::ChildProcess> startPeer(const std::string& program,
                                                       std::vector<std::string> args);

 private:
  cpu_set_t saved_;                               // the thread's CPUs before
  std::unique_ptr<testsupport::PrivateBus> bus_;  // the pinned daemon
};

// The path of ondeck-bench-peer, built beside the benchmark program.
std::string peerProgram();

}  // namespace benchsupport
