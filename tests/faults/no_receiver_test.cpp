// An app and a receiver it has not seen: with none running, no app waits for
// one, at launch or at any step; once a receiver has answered, every send
// waits for its answer again, and nothing sent is lost or reordered.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/Ondeck.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "support/process/app_processes.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using testsupport::ChildProcess;
using testsupport::programPath;

// An app that waited for an answer froze for the call's bound, half a second.
// Each step takes a few milliseconds without waiting (up to about 100 under
// ThreadSanitizer), and the launch, starting the program and loading the
// library, a few tens (up to about 170): these leave room for a loaded
// machine and the sanitizers, and none for a wait.
constexpr auto kStepBound = 300ms;
constexpr auto kLaunchBound = 400ms;

// Steps that make every app send, from its main thread and from its image
// loaders, several times over.
const char* const kSteps[] = {
    "enqueue a b", "enqueue c d",  "enqueue e f", "play 0",     "next", "enqueue g h",
    "remove 1",    "insert 1 i j", "move 0 1",    "upnext k l", "next", "previous",
    "shuffle on",  "shuffle off",  "wait 100",    "show",
};

std::vector<std::string> simulatedApps() {
  ChildProcess list(programPath("ondeck-host"), {"--list"});
  std::istringstream lines(list.readAll(20s));
  std::vector<std::string> apps;
  for (std::string line; std::getline(lines, line);)
    apps.push_back(line.substr(0, line.find('\t')));
  EXPECT_EQ(list.wait(20s), 0);
  return apps;
}

TEST(NoReceiver, NoAppWaitsForOneAtLaunchOrAtAnyStep) {
  std::vector<std::string> apps = simulatedApps();
  ASSERT_EQ(apps.size(), 15u);
  for (const std::string& bundle : apps) {
    SCOPED_TRACE(bundle);
    testsupport::TempDir device;
    auto start = Clock::now();
    process::HostProcess app(
        bundle, {.child = {.env = {"PLATFORM_ROOT=" + device.path()}}, .readyWithin = 20s});
    ASSERT_TRUE(app.ready());
    // Starting the program, loading the library and launching the app.
    EXPECT_LT(Clock::now() - start, kLaunchBound) << "launch";
    for (const char* step : kSteps) {
      auto begun = Clock::now();
      process::HostProcess::Reply reply = app.step(step);
      ASSERT_NE(reply.kind, process::HostProcess::Reply::Kind::kNoReply) << step;
      ASSERT_NE(reply.kind, process::HostProcess::Reply::Kind::kGone) << step;
      auto bound = kStepBound + (std::string(step) == "wait 100" ? 100ms : 0ms);
      EXPECT_LT(Clock::now() - begun, bound) << step;
    }
    EXPECT_TRUE(app.quit());
  }
}

bool send(const std::string& title) {
  Ref<NSMutableDictionary> track = NSMutableDictionary::make();
  track->set(kTitle, NSString::make(title));
  sendNextTrackMetadata(track);
  return !ipc::lastCallTimedOut();
}

// This test sends as an app would, from its own process and several threads.
TEST(NoReceiver, OnceTheReceiverHasAnsweredEverySendWaitsForItsAnswer) {
  NSBundleSetMainBundleIdentifier("com.example.nowait");
  struct Bound {
    ~Bound() { ipc::setCallTimeout(ipc::kDefaultCallTimeout); }
  } restored;
  // Nobody answers this one: whatever this process saw before, it now knows
  // of no receiver.
  ipc::setCallTimeout(50ms);
  send("unheard");
  ASSERT_FALSE(ipc::receiverSeen());
  ipc::setCallTimeout(10s);  // what is checked is waiting, not speed

  process::ReceiverProcess receiver({.readyWithin = 20s});
  ASSERT_TRUE(receiver.ready());
  // Each thread's first sends go before the receiver's answer to any of
  // them can have come back: they do not wait. Once an answer has come (it
  // counts as seeing the receiver, though nobody waited for it), each send
  // returns on its own answer.
  constexpr int kThreads = 4, kSends = 50, kFirst = 5;
  std::atomic<int> answered{0}, seenBefore{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([t, &answered, &seenBefore] {
      for (int i = 0; i < kSends; ++i) {
        if (i == kFirst) {
          auto end = Clock::now() + 10s;
          while (!ipc::receiverSeen() && Clock::now() < end) std::this_thread::sleep_for(1ms);
          if (!ipc::receiverSeen()) return;
          ++seenBefore;
        }
        bool waited = send(std::to_string(t) + "/" + std::to_string(i));
        if (i >= kFirst && waited) ++answered;
      }
    });
  }
  for (auto& s : senders) s.join();
  ASSERT_EQ(seenBefore.load(), kThreads) << "the answers to the first sends went unseen";
  EXPECT_EQ(answered.load(), kThreads * (kSends - kFirst)) << "a send returned before its answer";

  // Every message arrived once, each thread's in the order it sent them.
  std::map<int, int> nextOf;
  for (int n = 0; n < kThreads * kSends; ++n) {
    json e = receiver.next();
    ASSERT_EQ(e.value("event", ""), "next") << "event " << n << ": " << e.dump();
    std::string title = e.value("title", "");
    int t = std::stoi(title.substr(0, title.find('/')));
    EXPECT_EQ(title, std::to_string(t) + "/" + std::to_string(nextOf[t]++));
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nextOf[t], kSends) << "thread " << t;
}

}  // namespace
