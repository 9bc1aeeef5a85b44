#include "bench/support/pinned.h"

#include <pthread.h>

#include <chrono>

namespace benchsupport {

// Takes the lowest CPU in the calling thread's mask. With CPUs 2 and 3 allowed it gives 2, and
// still 2 once pinned, so startPeer agrees with the constructor.
int benchCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) return cpu;
    }
  }
  return 0;
}

PinnedSetup::PinnedSetup() {
  int cpu = benchCpu();
  pthread_getaffinity_np(pthread_self(), sizeof saved_, &saved_);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  testsupport::PrivateBus::Options options;
  options.cpu = cpu;
  bus_ = std::make_unique<testsupport::PrivateBus>(options);
}

PinnedSetup::~PinnedSetup() {
  bus_.reset();
  // Must run on the constructing thread, or another thread receives the saved mask.
  pthread_setaffinity_np(pthread_self(), sizeof saved_, &saved_);
}

testsupport::ChildProcess::Options PinnedSetup::peerOptions() const {
  return {.env = {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address()}, .cpu = benchCpu()};
}

std::unique_ptr<testsupport::ChildProcess> PinnedSetup::startPeer(const std::string& program,
                                                                  std::vector<std::string> args) {
  auto peer = std::make_unique<testsupport::ChildProcess>(program, std::move(args), peerOptions());
  if (peer->readLine(std::chrono::seconds(10)) != "ready") return nullptr;
  return peer;
}

std::string peerProgram() {
  return testsupport::programPath("ondeck-bench-peer");
}

}  // namespace benchsupport
