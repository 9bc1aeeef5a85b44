// Sending the upcoming track to a live ondeck-receiver in another process,
// over a private bus, everything pinned to one CPU (see bench/support/pinned.h):
//
//   BM_SendNextTrackRoundTrip    one sendNextTrackMetadata with a title and a
//                                subtitle, until it returns
//   BM_SendNextTrackWithArtwork  the same with a 180x180 PNG
//   BM_SendNextTrackConcurrent   8 threads sending at once: items per second
//
// The sends are made by a second copy of this program (the sender), which
// measures each one and hands the time back: the platform's shared bus
// connection is made once per process, so a sender of its own keeps these
// benchmarks independent of whichever bus other benchmarks in this program
// set up before them. Compare with BM_RawBusRoundTrip of the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/pinned.h"
#include "bench/support/process_cpu.h"
#include "client/Ondeck.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "support/process/app_processes.h"
#include "support/process/program_path.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

namespace {

using benchsupport::CpuPerIteration;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSenderVariable = "ONDECK_BENCH_SENDER";

// ---------------------------------------------------------------------------
// The sender: reads commands on standard input, answers each with a line
// "<nanoseconds> <unanswered sends>".
//   one          one send with a title and a subtitle
//   artwork      one send with a title, a subtitle and a 180x180 PNG
//   crowd T N    T threads making N such sends each

Ref<NSMutableDictionary> track(bool withArtwork) {
  Ref<NSMutableDictionary> t = NSMutableDictionary::make();
  t->set(kTitle, "Blue in Green"_ns);
  t->set(kSubtitle, "Miles Davis"_ns);
  if (withArtwork) {
    static Ref<NSData> png =
        UIImagePNGRepresentation(uikit::makeArtwork("Blue in Green|Miles Davis", 180, 180, 1.0));
    t->set(kArtwork, png);
  }
  return t;
}

[[noreturn]] void runSender() {
  NSBundleSetMainBundleIdentifier("com.spotify.client");
  ipc::setCallTimeout(5s);
  // An app that has seen its receiver: every send waits for its answer.
  ipc::expectReceiver();
  Ref<NSMutableDictionary> plain = track(false), withArtwork = track(true);
  std::string command;
  while (std::getline(std::cin, command)) {
    long unanswered = 0;
    auto start = Clock::now();
    if (command == "one" || command == "artwork") {
      sendNextTrackMetadata(command == "one" ? plain : withArtwork);
      unanswered += ipc::lastCallTimedOut();
    } else if (command.rfind("crowd ", 0) == 0) {
      int threads = 0, sends = 0;
      std::sscanf(command.c_str(), "crowd %d %d", &threads, &sends);
      std::atomic<long> missed{0};
      std::vector<std::thread> crowd;
      for (int t = 0; t < threads; ++t) {
        crowd.emplace_back([&] {
          for (int i = 0; i < sends; ++i) {
            sendNextTrackMetadata(plain);
            missed += ipc::lastCallTimedOut();
          }
        });
      }
      for (auto& th : crowd) th.join();
      unanswered = missed.load();
    } else {
      break;
    }
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    std::printf("%lld %ld\n", static_cast<long long>(ns), unanswered);
    std::fflush(stdout);
  }
  std::_Exit(0);
}

// A copy of this program started as the sender runs only that.
[[maybe_unused]] const bool kSender = [] {
  if (std::getenv(kSenderVariable)) runSender();
  return false;
}();

// ---------------------------------------------------------------------------
// The benchmark side: a pinned bus, a receiver whose output is read away,
// and the sender.

class Setup {
 public:
  Setup() {
    // The receiver's lines are read away so that it never blocks on a full
    // pipe, on a thread that may run on any CPU: it is not what is measured.
    receiver_ = std::make_unique<process::ReceiverProcess>(
        process::ReceiverProcess::Options{.child = pinned_.peerOptions(),
                                          .readyWithin = 10s,
                                          .output = process::ReceiverProcess::Output::kDiscard});
    testsupport::ChildProcess::Options options = pinned_.peerOptions();
    options.env.push_back(std::string(kSenderVariable) + "=1");
    sender_ = std::make_unique<testsupport::ChildProcess>(process::runningProgram(),
                                                          std::vector<std::string>{}, options);
  }
  ~Setup() { sender_.reset(); }
  bool ready() const { return receiver_->ready(); }

  // CPU per send in the sender and in the receiver since the last call (the
  // bus daemon's is most of the rest: everything shares one CPU).
  void startCounting() { cpu_.emplace("sender", sender_->pid(), "receiver", receiver_->pid()); }
  void count(benchmark::State& state, double sends) {
    if (cpu_) cpu_->report(state, sends);
  }

  // Runs one command in the sender; false when it failed or a send went unanswered.
  bool run(const std::string& command, double* seconds) {
    if (!sender_->writeLine(command)) return false;
    std::optional<std::string> line = sender_->readLine(60s);
    long long ns = 0;
    long unanswered = 0;
    if (!line || std::sscanf(line->c_str(), "%lld %ld", &ns, &unanswered) != 2) return false;
    *seconds = static_cast<double>(ns) * 1e-9;
    return unanswered == 0;
  }

 private:
  benchsupport::PinnedSetup pinned_;
  std::unique_ptr<process::ReceiverProcess> receiver_;
  std::unique_ptr<testsupport::ChildProcess> sender_;
  std::optional<CpuPerIteration> cpu_;
};

void sendEach(benchmark::State& state, const char* command) {
  Setup setup;
  if (!setup.ready()) return state.SkipWithError("the receiver did not start");
  double seconds = 0;
  // The first send connects the sender to the bus; it is not measured.
  if (!setup.run(command, &seconds)) return state.SkipWithError("the receiver did not answer");
  setup.startCounting();
  for (auto _ : state) {
    if (!setup.run(command, &seconds)) return state.SkipWithError("the receiver did not answer");
    state.SetIterationTime(seconds);
  }
  setup.count(state, static_cast<double>(state.iterations()));
}

void BM_SendNextTrackRoundTrip(benchmark::State& state) {
  sendEach(state, "one");
}
BENCHMARK(BM_SendNextTrackRoundTrip)->UseManualTime();

void BM_SendNextTrackWithArtwork(benchmark::State& state) {
  sendEach(state, "artwork");
}
BENCHMARK(BM_SendNextTrackWithArtwork)->UseManualTime();

void BM_SendNextTrackConcurrent(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0)), sends = 200;
  Setup setup;
  if (!setup.ready()) return state.SkipWithError("the receiver did not start");
  double seconds = 0;
  if (!setup.run("one", &seconds)) return state.SkipWithError("the receiver did not answer");
  const std::string command = "crowd " + std::to_string(threads) + " " + std::to_string(sends);
  setup.startCounting();
  for (auto _ : state) {
    if (!setup.run(command, &seconds)) return state.SkipWithError("a send went unanswered");
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * threads * sends);
  setup.count(state, static_cast<double>(state.iterations() * threads * sends));
}
BENCHMARK(BM_SendNextTrackConcurrent)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
