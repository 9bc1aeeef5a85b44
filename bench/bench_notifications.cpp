// A round trip between two processes through NSDistributedNotificationCenter,
// over a private bus, everything pinned to one CPU as in bench_bus.cpp (see
// bench/support/pinned.h for why), so that it compares with
// BM_RawBusRoundTrip, the same ping-pong on plain sd-bus:
//
//   BM_DistributedRoundTrip   post "bench.distributed.ping" with one integer; the
//                             peer's observer posts "bench.distributed.pong" with the same
//                             user info; the pong's observer ends the round
//
// The peer is this program itself, started with --distributed-echo: a load
// function below runs the echo instead of the benchmarks. The process's bus
// transport opens once, on the first run of the benchmark, so the bus and the
// peer are made once and kept for every run.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "bench/support/pinned.h"
#include "bench/support/process_cpu.h"
#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "notifications/NSDistributedNotificationCenter.h"
#include "support/process/program_path.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kEchoFlag = "--distributed-echo";

NSDistributedNotificationCenter* center() {
  return NSDistributedNotificationCenter::defaultCenter();
}

Ref<> observe(id name, std::function<void(NSNotification*)> f) {
  Ref<Block> b = makeBlock<void(id)>([f = std::move(f)](id n) { f(ns_cast<NSNotification>(n)); });
  return msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel, name, nil, nil,
                        b.get());
}

void post(id name, id userInfo) {
  msgSend<void>(center(), "postNotificationName:object:userInfo:"_sel, name, nil, userInfo);
}

// The peer: answers every ping with a pong carrying the same user info,
// until its standard input closes.
[[noreturn]] void runEcho() {
  Ref<> token = observe("bench.distributed.ping"_ns,
                        [](NSNotification* n) { post("bench.distributed.pong"_ns, n->userInfo); });
  // Our own probe coming back shows the daemon holds the match rule.
  dispatch_semaphore_t settled = dispatch_semaphore_create(0);
  std::string probe = "bench.distributed.probe." + std::to_string(getpid());
  Ref<> probeToken = observe(NSString::make(probe),
                             [settled](NSNotification*) { dispatch_semaphore_signal(settled); });
  post(NSString::make(probe), nil);
  bool ok =
      dispatch_semaphore_wait(settled, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)) == 0;
  std::puts(ok ? "ready" : "not settled");
  std::fflush(stdout);
  char buf[64];
  while (read(0, buf, sizeof buf) > 0) {
  }
  std::fflush(stdout);
  _exit(0);
}

// Runs the echo when this program was started as the peer.
__attribute__((constructor)) void maybeEcho() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string arg0, arg1;
  std::getline(cmdline, arg0, '\0');
  std::getline(cmdline, arg1, '\0');
  if (arg1 == kEchoFlag) runEcho();
}

struct Pongs {
  std::mutex mutex;
  std::condition_variable cv;
  int64_t count = 0;
  bool waitFor(int64_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return count >= n; });
  }
};

// The bus, the peer and our observer, made on the first run.
struct Setup {
  benchsupport::PinnedSetup pinned;
  std::unique_ptr<testsupport::ChildProcess> peer;
  Pongs pongs;
  Ref<> token;
  std::string error;  // why the benchmark cannot run, if it cannot

  Setup() {
    peer = pinned.startPeer(process::runningProgram(), {kEchoFlag});
    if (!peer) {
      error = "the peer did not start";
      return;
    }
    token = observe("bench.distributed.pong"_ns, [this](NSNotification*) {
      {
        std::lock_guard lock(pongs.mutex);
        ++pongs.count;
      }
      pongs.cv.notify_one();
    });
    // A round trip before the clock starts shows both ends hear each other;
    // it fails when this process opened its bus transport before this bus.
    post("bench.distributed.ping"_ns, nil);
    if (!pongs.waitFor(1)) error = "no pong: the bus transport may be on another bus";
  }
};

void BM_DistributedRoundTrip(benchmark::State& state) {
  static Setup setup;
  if (!setup.error.empty()) return state.SkipWithError(setup.error.c_str());
  // Pin this thread for the run, as the first run's setup did.
  cpu_set_t saved, one;
  pthread_getaffinity_np(pthread_self(), sizeof saved, &saved);
  CPU_ZERO(&one);
  CPU_SET(benchsupport::benchCpu(), &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  int64_t target;
  {
    std::lock_guard lock(setup.pongs.mutex);
    target = setup.pongs.count;
  }
  benchsupport::CpuPerIteration cpu("self", getpid(), "peer", setup.peer->pid());
  int64_t n = 0;
  for (auto _ : state) {
    // The payload of the pings in bench_bus.cpp, so that this compares with
    // BM_TransportRoundTrip: the Foundation layer over the same message.
    Ref<NSDictionary> info = NSDictionary::of({{"n"_ns, NSNumber::withLongLong(++n).get()}});
    post("bench.distributed.ping"_ns, info);
    if (!setup.pongs.waitFor(++target)) {
      state.SkipWithError("no pong within 5 s");
      break;
    }
  }
  cpu.report(state, static_cast<double>(state.iterations()));
  pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
}
BENCHMARK(BM_DistributedRoundTrip)->UseRealTime();

}  // namespace
