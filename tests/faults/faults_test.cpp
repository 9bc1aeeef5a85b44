// Faults as a hostile tester would cause them, across processes on a
// private bus: the simulated apps with the library injected, the reference
// receiver, and this test as a third party that floods, posts oversized
// messages or restarts the bus daemon. Each case checks what a person would
// see: the app lives and runs its steps, the track arrives, memory stays flat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "client/Ondeck.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "notify/notify.h"
#include "support/process/private_bus.h"
#include "support/process/process_status.h"
#include "tests/support/bus_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::ChildProcess;
using testsupport::programPath;
namespace fs = std::filesystem;

auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The reference receiver; its notes on standard error are kept apart from
// its events.
class Receiver {
 public:
  explicit Receiver(std::vector<std::string> env = {})
      : process_(programPath("ondeck-receiver"), {}, {.env = std::move(env), .mergeStderr = true}) {
    EXPECT_EQ(next().value("event", ""), "ready");
  }
  // The next event; an empty object when none comes in time.
  json next(std::chrono::milliseconds deadline = 20s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (std::optional<std::string> line = process_.readLine(end)) {
      if (line->empty() || (*line)[0] != '{') {
        notes_.push_back(*line);
        continue;
      }
      json event = json::parse(*line, nullptr, false);
      if (!event.is_discarded()) return event;
    }
    return json::object();
  }
  // The first "next" event whose title is `title`; false when none comes in time.
  bool waitForTitle(const std::string& title, std::chrono::milliseconds deadline = 20s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      json e = next(std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now()));
      if (e.empty()) return false;
      if (e.value("event", "") == "next" && e.value("title", "") == title) return true;
    }
    return false;
  }
  // Reads events and notes until a note holds `text`.
  bool waitForNote(const std::string& text, std::chrono::milliseconds deadline = 20s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      for (const std::string& n : notes_) {
        if (n.find(text) != std::string::npos) return true;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::optional<std::string> line =
          process_.readLine(std::min(end, std::chrono::steady_clock::now() + 200ms));
      if (line && (line->empty() || (*line)[0] != '{')) notes_.push_back(*line);
    }
  }

 private:
  ChildProcess process_;
  std::vector<std::string> notes_;
};

// A simulated app with the library injected, taking its steps from this test.
class Host {
 public:
  Host(const std::string& bundle, std::vector<std::string> env = {},
       std::vector<std::string> args = {})
      : process_(programPath("ondeck-host"), withApp(bundle, std::move(args)),
                 {.env = std::move(env), .mergeStderr = true}) {
    ready_ = readUntil([&](const std::string& l) { return l == "ready " + bundle; }, 20s);
  }
  bool ready() const { return ready_; }
  // Carries out one step; true once the app says it is done.
  bool step(const std::string& line, std::chrono::milliseconds deadline = 20s) {
    if (!process_.writeLine(line)) return false;
    return readUntil(
        [&](const std::string& l) { return l.starts_with("done ") || l.starts_with("failed "); },
        deadline);
  }
  bool quit() { return step("quit") && process_.wait(20s) == 0; }
  // Whether the app said something holding `text` so far (or within the deadline).
  bool said(const std::string& text, std::chrono::milliseconds deadline = 0ms) {
    auto has = [&](const std::string& l) { return l.find(text) != std::string::npos; };
    for (const std::string& l : lines_) {
      if (has(l)) return true;
    }
    return deadline > 0ms && readUntil(has, deadline);
  }
  // A figure of /proc/PID/status in kB (VmRSS, VmHWM).
  long memoryKb(const char* field) const { return process::statusKb(process_.pid(), field); }
  ChildProcess& process() { return process_; }

 private:
  static std::vector<std::string> withApp(const std::string& bundle,
                                          std::vector<std::string> args) {
    args.insert(args.begin(), {"--app", bundle});
    return args;
  }
  template <class F>
  bool readUntil(F&& found, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (std::optional<std::string> line = process_.readLine(end)) {
      lines_.push_back(*line);
      if (found(*line)) return true;
    }
    return false;
  }
  ChildProcess process_;
  std::vector<std::string> lines_;
  bool ready_ = false;
};

TEST(Faults, ATitleWithANulByteArrivesAndTheAppGoesOn) {
  for (const char* bundle : {"com.anghami.anghami", "com.spotify.client"}) {
    SCOPED_TRACE(bundle);
    Receiver receiver;
    Host app(bundle);
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(app.step("enqueue x y"));
    ASSERT_TRUE(app.step(std::string("enqueue \"a\0b\" c", 15)));
    ASSERT_TRUE(app.step("play 0"));
    // The title that could not travel as it was arrives with U+FFFD.
    EXPECT_TRUE(receiver.waitForTitle(std::string("a") + kReplacement + "b"));
    ASSERT_TRUE(app.step("enqueue d e"));
    ASSERT_TRUE(app.step("next"));
    EXPECT_TRUE(receiver.waitForTitle("d")) << "and the app goes on sending";
    EXPECT_TRUE(app.quit()) << "the app lived";
  }
}

TEST(Faults, AFloodOfUpdateRequestsLeavesTheAppsMemoryFlatAndItsStepsRunning) {
  Receiver receiver;
  Host app("com.spotify.client");
  ASSERT_TRUE(app.ready());
  for (const char* s : {"enqueue a b", "enqueue c d", "enqueue e f", "play 0"}) {
    ASSERT_TRUE(app.step(s));
  }
  ASSERT_TRUE(receiver.waitForTitle("c"));
  long before = app.memoryKb("VmRSS");
  ASSERT_GT(before, 0);
  // Each request used to queue a download and a picture of its own (about
  // 37 KB), faster than the app could send them.
  constexpr int kRequests = 3000;
  for (int i = 0; i < kRequests; ++i)
    notify_post("se.quillstone.ondeck/manualUpdate/com.spotify.client");
  // The app goes on with its own work meanwhile.
  ASSERT_TRUE(app.step("enqueue g h", 10s));
  ASSERT_TRUE(app.step("next", 10s));
  EXPECT_TRUE(receiver.waitForTitle("e"));
  long peak = app.memoryKb("VmHWM");
  EXPECT_LT(peak - before, 32 * 1024) << "grew from " << before << " kB to " << peak << " kB";
  EXPECT_TRUE(app.quit());
}

TEST(Faults, WithNoReceiverTheAppWaitsOnceNotAtEveryChange) {
  Host app("com.spotify.client");
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(app.step("enqueue a b"));
  ASSERT_TRUE(app.step("play 0"));
  // Each removal leaves no upcoming track: two empty sends from the main
  // thread, which froze it for a second each time.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(app.step("enqueue c d"));
    ASSERT_TRUE(app.step("remove 1"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_TRUE(app.quit());
}

TEST(Faults, ATrackReachesTheReceiverAfterTheBusDaemonRestarts) {
  // A bus of its own, at an address that stays the same when it restarts.
  testsupport::TempDir folder;
  process::PrivateBus::Options options{.folder = folder.path(), .fixedSocket = true};
  std::optional<process::PrivateBus> bus(std::in_place, options);
  std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + bus->address()};
  Receiver receiver(env);
  Host app("com.spotify.client", env);
  ASSERT_TRUE(app.ready());
  for (const char* s : {"enqueue a b", "enqueue c d", "play 0"}) ASSERT_TRUE(app.step(s));
  ASSERT_TRUE(receiver.waitForTitle("c"));

  bus.reset();
  bus.emplace(options);
  EXPECT_TRUE(receiver.waitForNote("again"));
  EXPECT_TRUE(app.said("again", 20s));
  ASSERT_TRUE(app.step("enqueue e f"));
  ASSERT_TRUE(app.step("next"));
  EXPECT_TRUE(receiver.waitForTitle("e")) << "neither was restarted";
  EXPECT_TRUE(app.quit());
}

// This test sends as an app would, from its own process.
class FaultsSentFromHere : public ::testing::Test {
 protected:
  void SetUp() override {
    NSBundleSetMainBundleIdentifier("com.example.faults");
    ipc::setCallTimeout(10s);
    ipc::expectReceiver();  // as an app that has seen the receiver answer
  }
  void TearDown() override { ipc::setCallTimeout(ipc::kDefaultCallTimeout); }
  static void send(id title, id artwork = nil) {
    Ref<NSMutableDictionary> track = NSMutableDictionary::make();
    track->set(kTitle, title);
    if (artwork) track->set(kArtwork, artwork);
    sendNextTrackMetadata(track);
  }
};

TEST_F(FaultsSentFromHere, AMessageTooLargeForTheBusIsNotSentAndTheConnectionStays) {
  Receiver receiver;
  send(NSString::make(std::string(70u << 20, 't')));
  EXPECT_TRUE(ipc::lastCallTimedOut()) << "it returns as unanswered";
  send("after"_ns);
  EXPECT_FALSE(ipc::lastCallTimedOut()) << "the next send is answered";
  json e = receiver.next();
  EXPECT_EQ(e.value("title", ""), "after") << e.dump();
}

TEST_F(FaultsSentFromHere, TheReceiverAnswersAtOnceAndRefusesAPictureTooLargeUnread) {
  Receiver receiver;
  // A PNG whose header says 8192x8192: decoding one took a second and 268 MB.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0,
                              13,   'I', 'H', 'D', 'R',  0,    0,    0x20, 0, 0, 0,
                              0x20, 0,   8,   6,   0,    0,    0,    0,    0, 0, 0};
  send("huge"_ns, NSData::make(std::move(png)));
  EXPECT_FALSE(ipc::lastCallTimedOut());
  json e = receiver.next();
  EXPECT_EQ(e.value("event", ""), "error") << e.dump();
  EXPECT_NE(e.value("reason", "").find("8192x8192"), std::string::npos) << e.dump();
}

TEST(Faults, APreferenceFileThatExpandsWithoutBoundCountsAsNoFile) {
  // A 2 KB binary list whose objects refer to one another fourteen times
  // over, ten levels deep: reading it in full took gigabytes and aborted.
  testsupport::TempDir root;
  fs::path prefs = fs::path(root.path()) / "var/mobile/Library/Preferences";
  fs::create_directories(prefs);
  fs::copy_file(ONDECK_SOURCE_DIR "/fuzz/plist/corpus/shared-objects-bomb.bplist",
                prefs / "se.quillstone.ondeck.plist");
  Receiver receiver;
  Host app("com.spotify.client", {"PLATFORM_ROOT=" + root.path()});
  ASSERT_TRUE(app.ready());
  for (const char* s : {"enqueue a b", "enqueue c d", "play 0"}) ASSERT_TRUE(app.step(s));
  EXPECT_TRUE(receiver.waitForTitle("c")) << "no readable file: the library is on";
  EXPECT_TRUE(app.quit());
}

TEST(Faults, AFifoInPlaceOfTheFilterListIsSkippedWithoutWaitingAndSaysWhy) {
  testsupport::TempDir libs;
  fs::copy_file(fs::path(ONDECK_LIB_DIR) / "libOndeckClients.so",
                fs::path(libs.path()) / "libOndeckClients.so");
  ASSERT_EQ(mkfifo((libs.path() + "/OndeckClients.plist").c_str(), 0600), 0);
  Host app("com.spotify.client", {}, {"--lib-dir", libs.path()});
  EXPECT_TRUE(app.ready()) << "the app launched";
  EXPECT_TRUE(app.said("not a regular file"));
  EXPECT_TRUE(app.quit());
}

}  // namespace
