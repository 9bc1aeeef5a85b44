// ondeck-receiver --mpris as desktop tools see it: playerctl lists the
// player, busctl reads its track list and metadata, RemoveTrack makes the
// app skip, and the interface's signals announce each change.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process/app_processes.h"
#include "tests/integration/demo/artwork_check.h"
#include "tests/support/bus_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::programPath;

auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kTrackList = "org.mpris.MediaPlayer2.TrackList";

// A program run to its end: exit status and everything it printed.
struct Ran {
  // An empty status equals no number, so a program without an exit status fails a comparison with
  // 0.
  std::optional<int> status;
  std::string output;
};

// Standard error is merged in so that a test can search the text of a refused call. Output is read
// to its end before the wait, since a child blocked on a full pipe would not exit.
Ran run(const std::string& program, std::vector<std::string> args) {
  ChildProcess::Options o;
  o.mergeStderr = true;
  ChildProcess child(program, std::move(args), o);
  Ran r;
  r.output = child.readAll(20s);
  r.status = child.wait(10s);
  return r;
}

// busctl's answer as JSON ("data" of the reply; null for a call that
// returns nothing); fails the test when busctl fails.
nlohmann::json busctl(std::vector<std::string> args) {
  // The options go ahead of the command: {"get-property", ...} becomes "--user --json=short
  // get-property ...", which asks the session bus and prints the reply on one line.
  args.insert(args.begin(), {"--user", "--json=short"});
  Ran r = run("/usr/bin/busctl", std::move(args));
  EXPECT_EQ(r.status, 0) << r.output;
  // A successful call without return values, such as RemoveTrack, prints nothing; that is no parse
  // error.
  if (r.status == 0 && r.output.empty()) return nullptr;
  // With exceptions off, bad JSON gives a discarded value, which the next check turns into a test
  // failure that shows the output.
  nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
  if (j.is_discarded() || !j.contains("data")) {
    ADD_FAILURE() << "busctl printed no JSON: " << r.output;
    return nullptr;
  }
  return j["data"];
}

// For a property, "data" is the value itself; for a method call it is the array of returned
// arguments, which is why metadata() takes element 0.
nlohmann::json property(const std::string& name, const char* interface, const char* property) {
  return busctl({"get-property", name, kPath, interface, property});
}

// A failed read gives an empty vector too, but busctl() has by then recorded a failure, so it does
// not pass for an empty list.
std::vector<std::string> tracks(const std::string& name) {
  nlohmann::json t = property(name, kTrackList, "Tracks");
  return t.is_array() ? t.get<std::vector<std::string>>() : std::vector<std::string>{};
}

// The player's tracks once it lists some: players are published on a
// thread of the receiver's own, after it printed the track. Empty when it
// lists none within five seconds.
std::vector<std::string> publishedTracks(const std::string& name) {
  for (int i = 0; i < 100; ++i) {
    // Calls run() and not busctl(), because the player's name may not be on the bus yet and
    // busctl() would fail the test for each early attempt.
    Ran r = run("/usr/bin/busctl",
                {"--user", "--json=short", "get-property", name, kPath, kTrackList, "Tracks"});
    if (r.status == 0) {
      auto ids = nlohmann::json::parse(r.output)["data"].get<std::vector<std::string>>();
      if (!ids.empty()) return ids;
    }
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

// The metadata GetTracksMetadata gives for those ids, as JSON.
nlohmann::json metadata(const std::string& name, const std::vector<std::string>& ids) {
  // busctl takes an array as its length followed by its elements, so two ids are passed as "ao 2
  // ID ID" and no ids as "ao 0".
  std::vector<std::string> args = {
      "call", name, kPath, kTrackList, "GetTracksMetadata", "ao", std::to_string(ids.size())};
  args.insert(args.end(), ids.begin(), ids.end());
  nlohmann::json data = busctl(std::move(args));
  return data.is_array() && !data.empty() ? data[0] : nlohmann::json::array();
}

// Reads lines until one contains `text`; false at the deadline. Every line
// read is appended to `seen`.
bool readUntil(ChildProcess& child, const std::string& text, std::vector<std::string>& seen) {
  // One deadline covers all the lines: each read gets just the time left, so a child that keeps
  // printing other lines cannot prolong the wait.
  auto end = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    std::optional<std::string> line = child.readLine(left);
    if (!line) return false;
    // Stored before the comparison, so the matching line is in `seen` as well.
    seen.push_back(*line);
    if (line->find(text) != std::string::npos) return true;
  }
  return false;
}

std::string fileOf(const std::string& url) {
  const std::string scheme = "file://";
  return url.rfind(scheme, 0) == 0 ? url.substr(scheme.size()) : "";
}

// Gives each test a fresh receiver started with --mpris. Hosts started by the tests must be given
// the same PLATFORM_ROOT as the receiver. The receiver's runtime folder is a temporary one of its
// own, so a test can check what is left in it at the end.
class ReceiverMpris : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies may use `receiver`
    // without checking that it holds a value.
    for (const char* tool : {"/usr/bin/playerctl", "/usr/bin/busctl", "/usr/bin/dbus-monitor"}) {
      if (!std::filesystem::exists(tool)) {
        GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
      }
    }
    ChildProcess::Options o;
    o.env = {"PLATFORM_ROOT=" + root.path(), "XDG_RUNTIME_DIR=" + runtime.path()};
    receiver.emplace(process::ReceiverProcess::Options{.args = {"--mpris"}, .child = o});
    ASSERT_TRUE(receiver->ready());
  }

  // Declared before the receiver so that they are destroyed after it: the receiver goes first,
  // then the folders it uses.
  testsupport::TempDir root, runtime;
  std::optional<process::ReceiverProcess> receiver;
};

TEST_F(ReceiverMpris, PublishesTheUpcomingTrackAndRemovingItSkipsIt) {
  const std::string app = "com.spotify.client";
  const std::string name = "org.mpris.MediaPlayer2.ondeck.com.spotify.client";
  ChildProcess::Options o;
  o.env = {"PLATFORM_ROOT=" + root.path()};
  process::HostProcess host(app, {.child = o});
  ASSERT_TRUE(host.ready());
  for (const char* step :
       {"enqueue Alpha One", "enqueue Beta Two", "enqueue Gamma Three", "play 0"}) {
    ASSERT_TRUE(host.step(step, 15s).done()) << step;
  }
  ASSERT_FALSE(receiver->awaitEvent("next", app, "Beta", 15s).empty());

  // The player appears once the receiver has published it: playerctl polls.
  Ran listed;
  for (int i = 0; i < 100; ++i) {
    listed = run("/usr/bin/playerctl", {"--list-all"});
    if (listed.output.find("ondeck.com.spotify.client") != std::string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(listed.output.find("ondeck.com.spotify.client"), std::string::npos) << listed.output;

  EXPECT_EQ(property(name, "org.mpris.MediaPlayer2", "Identity"), "Spotify — up next");
  EXPECT_EQ(property(name, "org.mpris.MediaPlayer2", "HasTrackList"), true);
  EXPECT_EQ(property(name, "org.mpris.MediaPlayer2.Player", "CanControl"), false);
  // The upcoming track is described in the track list alone; the player's own metadata, which
  // MPRIS keeps for the current track, stays an empty dictionary.
  EXPECT_EQ(property(name, "org.mpris.MediaPlayer2.Player", "Metadata"), nlohmann::json::object());
  EXPECT_EQ(property(name, kTrackList, "CanEditTracks"), true);

  std::vector<std::string> ids = tracks(name);
  ASSERT_EQ(ids.size(), 1u);
  nlohmann::json m = metadata(name, ids);
  ASSERT_EQ(m.size(), 1u) << m;
  // Each metadata value is a D-Bus variant, which busctl prints as an object with "type" and
  // "data", hence the second lookup.
  EXPECT_EQ(m[0]["mpris:trackid"]["data"], ids[0]);
  EXPECT_EQ(m[0]["xesam:title"]["data"], "Beta");
  EXPECT_EQ(m[0]["xesam:artist"]["data"], nlohmann::json::array({"Two"}));
  std::string art = fileOf(m[0]["mpris:artUrl"]["data"].get<std::string>());
  EXPECT_EQ(demotest::artworkProblem(art, {"Beta", "Two"}), "");
  EXPECT_EQ(metadata(name, {"/se/quillstone/ondeck/track/999"}), nlohmann::json::array())
      << "an id that is not in the list has no metadata";

  ChildProcess monitor("/usr/bin/dbus-monitor",
                       {"--session", "type='signal',path='/org/mpris/MediaPlayer2'"});
  std::vector<std::string> seen;
  // Once a monitor, it loses its own name: from then on it sees every signal.
  ASSERT_TRUE(readUntil(monitor, "member=NameLost", seen));
  // Drops what the monitor printed while starting, so the searches below can match only what came
  // afterwards.
  seen.clear();
  busctl({"call", name, kPath, kTrackList, "RemoveTrack", "o", ids[0]});
  ASSERT_FALSE(receiver->awaitEvent("next", app, "Gamma", 15s).empty()) << "the app skipped Beta";

  // Reading stops at the line that names the Tracks property. Both signals are then looked for in
  // the lines read so far, so TrackListReplaced has to have come before that line.
  bool replaced = readUntil(monitor, "string \"Tracks\"", seen);
  std::string signals;
  for (const std::string& l : seen) signals += l + "\n";
  EXPECT_TRUE(replaced) << signals;
  EXPECT_NE(signals.find("member=TrackListReplaced"), std::string::npos) << signals;
  EXPECT_NE(signals.find("member=PropertiesChanged"), std::string::npos) << signals;

  std::vector<std::string> now = tracks(name);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], ids[0]) << "the new track has an id of its own";
  m = metadata(name, now);
  ASSERT_EQ(m.size(), 1u) << m;
  EXPECT_EQ(m[0]["xesam:title"]["data"], "Gamma");
  EXPECT_EQ(demotest::artworkProblem(fileOf(m[0]["mpris:artUrl"]["data"].get<std::string>()),
                                     {"Gamma", "Three"}),
            "");
  // `art` was taken from Beta's metadata before the removal; the file must go once Gamma has
  // replaced it.
  EXPECT_FALSE(std::filesystem::exists(art)) << "the previous artwork file is gone";

  // The app's own queue confirms the skip: Alpha is still current at 0, and Gamma has moved up to
  // Beta's place at 1.
  ASSERT_TRUE(host.child().writeLine("show"));
  std::optional<std::string> first = host.child().readLine(10s),
                             second = host.child().readLine(10s);
  EXPECT_EQ(first, "> 0. Alpha - One");
  EXPECT_EQ(second, "  1. Gamma - Three");
  host.child().closeStdin();
  EXPECT_EQ(host.child().wait(10s), 0);

  receiver->child().kill(SIGTERM);
  // 128 + SIGTERM is 143 on Linux. The runtime folder is looked at only after this wait, when the
  // receiver has ended and can remove nothing more.
  EXPECT_EQ(receiver->child().wait(10s), 128 + SIGTERM);
  EXPECT_TRUE(std::filesystem::is_empty(runtime.path())) << "the artwork folder went too";
}

// Four tracks are queued so that a double skip would show: after one skip Gamma and Delta are left
// behind Alpha, after two Delta alone.
TEST_F(ReceiverMpris, RemovingTheTrackOfAnAppWhoseSkipSendsNothingListsTheNextOneAndSkipsOnce) {
  // Anghami sends nothing when it skips: the receiver asks it to send again.
  const std::string app = "com.anghami.anghami";
  const std::string name = "org.mpris.MediaPlayer2.ondeck.com.anghami.anghami";
  ChildProcess::Options o;
  o.env = {"PLATFORM_ROOT=" + root.path()};
  process::HostProcess host(app, {.child = o});
  ASSERT_TRUE(host.ready());
  for (const char* step : {"enqueue Alpha One", "enqueue Beta Two", "enqueue Gamma Three",
                           "enqueue Delta Four", "play 0"}) {
    ASSERT_TRUE(host.step(step, 15s).done()) << step;
  }
  ASSERT_FALSE(receiver->awaitEvent("next", app, "Beta", 15s).empty());
  std::vector<std::string> ids = publishedTracks(name);
  ASSERT_EQ(ids.size(), 1u);

  busctl({"call", name, kPath, kTrackList, "RemoveTrack", "o", ids[0]});
  // Goes through run() because this call is meant to fail and its error text is needed; busctl()
  // would count the failure against the test.
  Ran again = run("/usr/bin/busctl",
                  {"--user", "call", name, kPath, kTrackList, "RemoveTrack", "o", ids[0]});
  EXPECT_NE(again.status, 0) << "a second removal of the same track while the first waits";
  EXPECT_NE(again.output.find("already asked for"), std::string::npos) << again.output;
  ASSERT_FALSE(receiver->awaitEvent("next", app, "Gamma", 15s).empty());

  std::vector<std::string> now;
  // The event is printed before the player is updated, so the old id may still be listed for a
  // while. The loop ends when a different id shows up; if none does, the title check below fails.
  for (int i = 0; i < 100; ++i) {
    now = tracks(name);
    if (!now.empty() && now[0] != ids[0]) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(now.size(), 1u);
  nlohmann::json m = metadata(name, now);
  ASSERT_EQ(m.size(), 1u) << m;
  EXPECT_EQ(m[0]["xesam:title"]["data"], "Gamma");

  ASSERT_TRUE(host.child().writeLine("show"));
  std::vector<std::optional<std::string>> shown;
  // The lines are kept as optionals, so one that does not come in time appears as a mismatch in
  // the comparison below.
  for (int i = 0; i < 3; ++i) shown.push_back(host.child().readLine(10s));
  EXPECT_EQ(shown, (std::vector<std::optional<std::string>>{
                       "> 0. Alpha - One", "  1. Gamma - Three", "  2. Delta - Four"}))
      << "one track skipped";
}

// Covers a track sent as not skippable, and then the same app sending that nothing is next.
// CanEditTracks follows the track listed: false while "Live" is there, true again once the list is
// empty.
TEST_F(ReceiverMpris, ATrackThatMayNotBeSkippedCannotBeRemovedAndAnEmptySendEmptiesTheList) {
  const std::string app = "com.example.radio";
  const std::string name = "org.mpris.MediaPlayer2.ondeck.com.example.radio";
  // The sender stays on the bus, as an app that goes on running does: the
  // track of an app that has left is no longer listed.
  ChildProcess running(programPath("ondeck-post"), {"send", "--app", app, "--title", "Live",
                                                    "--skipable", "no", "--stay", "60"});
  ASSERT_FALSE(receiver->awaitEvent("next", app, "Live", 15s).empty());

  std::vector<std::string> ids = publishedTracks(name);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(property(name, "org.mpris.MediaPlayer2", "Identity"), app + " — up next")
      << "an app the receiver does not know goes by its bundle identifier";
  EXPECT_EQ(property(name, kTrackList, "CanEditTracks"), false);
  // The refusal has to come back as an error on the call itself, with its reason in the text that
  // busctl prints.
  Ran removed = run("/usr/bin/busctl",
                    {"--user", "call", name, kPath, kTrackList, "RemoveTrack", "o", ids[0]});
  EXPECT_NE(removed.status, 0);
  EXPECT_NE(removed.output.find("may not be skipped"), std::string::npos) << removed.output;

  // A second process sends for the same app while the first sender is still staying on the bus, so
  // it is this empty send that clears the list and not an app leaving.
  Ran sent = run(programPath("ondeck-post"), {"send", "--app", app, "--empty"});
  ASSERT_EQ(sent.status, 0) << sent.output;
  ASSERT_FALSE(receiver->awaitEvent("none", app, {}, 15s).empty());
  // The players' thread applies the card after the receiver printed it; the
  // next property read is queued behind it on the same connection's loop.
  std::vector<std::string> after = {"?"};
  // `after` starts with a placeholder entry so that the loop reads the property at least once; it
  // stops at the first empty list.
  for (int i = 0; i < 100 && !after.empty(); ++i) {
    after = tracks(name);
    if (!after.empty()) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(after.empty());
  EXPECT_EQ(property(name, kTrackList, "CanEditTracks"), true);
}

}  // namespace
