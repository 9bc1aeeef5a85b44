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
#include "support/process/app_processes.h"
#include "support/process/private_bus.h"
#include "support/process/process_status.h"
#include "tests/support/bus_environment.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The reference receiver; its notes on standard error are kept apart from
// its events.
process::ReceiverProcess::Options receiverWith(std::vector<std::string> env = {}) {
  return {.child = {.env = std::move(env), .mergeStderr = true}, .readyWithin = 20s};
}

// A simulated app with the library injected, taking its steps from this
// test; what the library says on standard error is read with its output.
process::HostProcess::Options hostWith(std::vector<std::string> env = {},
                                       std::vector<std::string> args = {}) {
  return {.args = std::move(args),
          .child = {.env = std::move(env), .mergeStderr = true},
          .readyWithin = 20s};
}

// The first "next" event whose title is `title`; false when none comes in time.
bool waitForTitle(process::ReceiverProcess& receiver, const std::string& title) {
  return !receiver.awaitEvent("next", "", title).empty();
}

TEST(Faults, ATitleWithANulByteArrivesAndTheAppGoesOn) {
  for (const char* bundle : {"com.anghami.anghami", "com.spotify.client"}) {
    SCOPED_TRACE(bundle);
    process::ReceiverProcess receiver(receiverWith());
    ASSERT_TRUE(receiver.ready());
    process::HostProcess app(bundle, hostWith());
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(app.step("enqueue x y").done());
    ASSERT_TRUE(app.step(std::string("enqueue \"a\0b\" c", 15)).done());
    ASSERT_TRUE(app.step("play 0").done());
    // The title that could not travel as it was arrives with U+FFFD.
    EXPECT_TRUE(waitForTitle(receiver, std::string("a") + kReplacement + "b"));
    ASSERT_TRUE(app.step("enqueue d e").done());
    ASSERT_TRUE(app.step("next").done());
    EXPECT_TRUE(waitForTitle(receiver, "d")) << "and the app goes on sending";
    EXPECT_TRUE(app.quit()) << "the app lived";
  }
}

TEST(Faults, AFloodOfUpdateRequestsLeavesTheAppsMemoryFlatAndItsStepsRunning) {
  process::ReceiverProcess receiver(receiverWith());
  ASSERT_TRUE(receiver.ready());
  process::HostProcess app("com.spotify.client", hostWith());
  ASSERT_TRUE(app.ready());
  for (const char* s : {"enqueue a b", "enqueue c d", "enqueue e f", "play 0"}) {
    ASSERT_TRUE(app.step(s).done());
  }
  ASSERT_TRUE(waitForTitle(receiver, "c"));
  long before = process::statusKb(app.pid(), "VmRSS");
  ASSERT_GT(before, 0);
  // Each request used to queue a download and a picture of its own (about
  // 37 KB), faster than the app could send them.
  constexpr int kRequests = 3000;
  for (int i = 0; i < kRequests; ++i)
    notify_post("se.quillstone.ondeck/manualUpdate/com.spotify.client");
  // The app goes on with its own work meanwhile.
  ASSERT_TRUE(app.step("enqueue g h", 10s).done());
  ASSERT_TRUE(app.step("next", 10s).done());
  EXPECT_TRUE(waitForTitle(receiver, "e"));
  long peak = process::statusKb(app.pid(), "VmHWM");
  EXPECT_LT(peak - before, 32 * 1024) << "grew from " << before << " kB to " << peak << " kB";
  EXPECT_TRUE(app.quit());
}

TEST(Faults, WithNoReceiverTheAppWaitsOnceNotAtEveryChange) {
  process::HostProcess app("com.spotify.client", hostWith());
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(app.step("enqueue a b").done());
  ASSERT_TRUE(app.step("play 0").done());
  // Each removal leaves no upcoming track: two empty sends from the main
  // thread, which froze it for a second each time.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(app.step("enqueue c d").done());
    ASSERT_TRUE(app.step("remove 1").done());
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
  process::ReceiverProcess receiver(receiverWith(env));
  ASSERT_TRUE(receiver.ready());
  process::HostProcess app("com.spotify.client", hostWith(env));
  ASSERT_TRUE(app.ready());
  for (const char* s : {"enqueue a b", "enqueue c d", "play 0"}) ASSERT_TRUE(app.step(s).done());
  ASSERT_TRUE(waitForTitle(receiver, "c"));

  bus.reset();
  bus.emplace(options);
  EXPECT_TRUE(receiver.awaitNote("again"));
  EXPECT_TRUE(app.said("again", 20s));
  ASSERT_TRUE(app.step("enqueue e f").done());
  ASSERT_TRUE(app.step("next").done());
  EXPECT_TRUE(waitForTitle(receiver, "e")) << "neither was restarted";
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
  process::ReceiverProcess receiver(receiverWith());
  ASSERT_TRUE(receiver.ready());
  send(NSString::make(std::string(70u << 20, 't')));
  EXPECT_TRUE(ipc::lastCallTimedOut()) << "it returns as unanswered";
  send("after"_ns);
  EXPECT_FALSE(ipc::lastCallTimedOut()) << "the next send is answered";
  json e = receiver.next();
  EXPECT_EQ(e.value("title", ""), "after") << e.dump();
}

TEST_F(FaultsSentFromHere, TheReceiverAnswersAtOnceAndRefusesAPictureTooLargeUnread) {
  process::ReceiverProcess receiver(receiverWith());
  ASSERT_TRUE(receiver.ready());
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
  process::ReceiverProcess receiver(receiverWith());
  ASSERT_TRUE(receiver.ready());
  process::HostProcess app("com.spotify.client", hostWith({"PLATFORM_ROOT=" + root.path()}));
  ASSERT_TRUE(app.ready());
  for (const char* s : {"enqueue a b", "enqueue c d", "play 0"}) ASSERT_TRUE(app.step(s).done());
  EXPECT_TRUE(waitForTitle(receiver, "c")) << "no readable file: the library is on";
  EXPECT_TRUE(app.quit());
}

TEST(Faults, AFifoInPlaceOfTheFilterListIsSkippedWithoutWaitingAndSaysWhy) {
  testsupport::TempDir libs;
  fs::copy_file(fs::path(ONDECK_LIB_DIR) / "libOndeckClients.so",
                fs::path(libs.path()) / "libOndeckClients.so");
  ASSERT_EQ(mkfifo((libs.path() + "/OndeckClients.plist").c_str(), 0600), 0);
  process::HostProcess app("com.spotify.client", hostWith({}, {"--lib-dir", libs.path()}));
  EXPECT_TRUE(app.ready()) << "the app launched";
  EXPECT_TRUE(app.said("not a regular file"));
  EXPECT_TRUE(app.quit());
}

}  // namespace
