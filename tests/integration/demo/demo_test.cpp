// `ondeck demo` end to end: every process, the timeline, the artwork files,
// and what it says when an upcoming track does not come.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/integration/demo/artwork_check.h"
#include "tests/support/bus_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/ondeck/sessions.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::programPath;

// Each test starts the real programs as child processes and judges them from outside, by exit
// status, printed text and what /proc shows still running. runDemo collects a whole run,
// reportedTracks turns its timeline into records to match against the expected tracks, and
// anyProcessUses finds leftovers by the PLATFORM_ROOT in their environment. The Ctrl-C test drives
// its child directly, because runDemo returns only once the run is over. Registering the bus
// environment in a static initializer puts it in place before the tests run, and googletest owns
// and deletes the object.
auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

struct DemoRun {
  std::string out;            // what it printed on standard output
  // An empty status equals no number, so a run without an exit status fails every comparison made
  // here.
  std::optional<int> status;  // its exit status
};

DemoRun runDemo(std::vector<std::string> args, std::vector<std::string> env = {},
                std::vector<std::string> unsetEnv = {}) {
  ChildProcess::Options o;
  o.env = std::move(env);
  o.unsetEnv = std::move(unsetEnv);
  args.insert(args.begin(), "demo");
  ChildProcess demo(programPath("ondeck"), args, o);
  DemoRun r;
  // The output is drained before the wait, since a child blocked on a full pipe could not exit.
  r.out = demo.readAll(280s);
  r.status = demo.wait(10s);
  return r;
}

// A timeline line reporting an upcoming track with its artwork file.
struct Reported {
  std::string app;
  std::string title;
  std::string artist;
  std::string file;
};
std::vector<Reported> reportedTracks(const std::string& out) {
  // The lazy app group leaves the padding to " +", and the greedy title runs to the last `" by `,
  // so a title may itself contain quotes. The skipable note is optional and not captured, which
  // keeps the file as group 4. `[ 1.5s] Spotify   next up  "So What" by Miles Davis  [artwork
  // 60x60, /t/a.png]` gives Spotify, So What, Miles Davis and /t/a.png.
  static const std::regex kLine(
      R"re(^\[ *[0-9.]+s\] (.+?) +next up  "(.*)" by (.*?)(?:  \((?:not )?skipable\))?  \[artwork [0-9]+x[0-9]+, (.*)\]$)re");
  std::vector<Reported> found;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    // The whole line has to match, so an upcoming track printed without an artwork part is left
    // out of the result.
    if (std::regex_match(line, m, kLine)) found.push_back({m[1], m[2], m[3], m[4]});
  }
  return found;
}

// Whether a process still running was started for this output folder.
bool anyProcessUses(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // Entries that are not processes, have ended or may not be read give an empty string here and
    // so count as no match.
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    // A prefix is enough for a match: a folder /t/a is also found in PLATFORM_ROOT=/t/a/device.
    if (all.find("PLATFORM_ROOT=" + folder) != std::string::npos) return true;
  }
  return false;
}

TEST(Demo, PlaysEveryAppAndEveryExpectedTrackArrivesWithItsOwnPicture) {
  testsupport::TempDir out;
  // With no session bus set, the demo brings its own.
  DemoRun r = runDemo({"--out", out.path()}, {}, {"DBUS_SESSION_BUS_ADDRESS", "PLATFORM_ROOT"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("] demo      started a private session bus\n"), std::string::npos) << r.out;

  // The tracks the sessions expect, in the order they are asked for, each
  // reported under its app's display name.
  struct Want {
    std::string app;
    std::string title;
  };
  // Built from the demo's own session table, so the count and order checked below follow when a
  // session is edited.
  std::vector<Want> kExpected;
  for (const demo::AppSession& session : demo::builtInSessions()) {
    for (const hosts::DemoAction& action : session.actions) {
      if (action.expects) kExpected.push_back({session.name, action.expects->title});
    }
  }
  EXPECT_NE(r.out.find("demo: all " + std::to_string(kExpected.size()) +
                       " expected upcoming tracks arrived"),
            std::string::npos)
      << r.out;
  std::vector<Reported> reported = reportedTracks(r.out);
  size_t at = 0;
  for (const Want& want : kExpected) {
    SCOPED_TRACE(want.title);
    // Finds the wanted tracks as a subsequence: extra reports in between are passed over, but
    // order counts. With A, B, C reported and A, C wanted, A leaves `at` at 1, B is skipped and C
    // matches at 2.
    while (at < reported.size() &&
           (reported[at].app != want.app || reported[at].title != want.title)) {
      ++at;
    }
    ASSERT_LT(at, reported.size()) << "not reported in order:\n" << r.out;
    // Steps past the match, so one report cannot satisfy two wanted tracks.
    ++at;
  }
  for (const Reported& track : reported) {
    SCOPED_TRACE(track.title);
    EXPECT_TRUE(track.file.starts_with(out.path() + "/artwork/")) << track.file;
    EXPECT_EQ(demotest::artworkProblem(track.file, {track.title, track.artist}), "");
  }
  EXPECT_FALSE(anyProcessUses(out.path() + "/device")) << "every program it started has stopped";
}

TEST(Demo, SaysWhichTracksDidNotArriveWhenTheAppIsSwitchedOff) {
  testsupport::TempDir out;
  testsupport::TempDir device;
  std::string prefs = device.path() + "/var/mobile/Library/Preferences";
  std::filesystem::create_directories(prefs);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // demo starts.
  std::ofstream(prefs + "/se.quillstone.ondeck.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>com.spotify.client</key><false/></dict></plist>
)";
  DemoRun r = runDemo({"--app", "com.spotify.client", "--out", out.path(), "--wait", "0.3"},
                      {"PLATFORM_ROOT=" + device.path()});
  EXPECT_EQ(r.status, 1) << r.out;
  // The text spans two lines, which pins the first missing track directly under the heading. The 5
  // and the titles come from the built-in Spotify session and must change with it.
  EXPECT_NE(r.out.find("demo: 5 of 5 expected upcoming tracks did not arrive:\n"
                       "  Spotify: \"Blue in Green\" by Miles Davis with artwork, after "
                       "'enqueue \"Blue in Green\" \"Miles Davis\"'\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  Spotify: \"All Blues\" by Miles Davis with artwork, after "
                       "'ondeck-post update'\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(reportedTracks(r.out).empty()) << "the switched-off app sends nothing";
  EXPECT_FALSE(anyProcessUses(device.path())) << "every program it started has stopped";
}

TEST(Demo, StopsEverythingItStartedOnCtrlC) {
  testsupport::TempDir out;
  ChildProcess::Options o;
  o.unsetEnv = {"PLATFORM_ROOT"};
  ChildProcess demo(programPath("ondeck"), {"demo", "--out", out.path()}, o);
  // Interrupted in the middle of the first session.
  bool playing = false;
  // Reads at most 50 lines, so a demo that keeps printing without reaching the step still ends the
  // loop and fails the assertion below.
  for (int i = 0; i < 50 && !playing; ++i) {
    std::optional<std::string> line = demo.readLine(10s);
    ASSERT_TRUE(line) << "the demo stopped before its first session";
    playing = line->find("> play 0") != std::string::npos;
  }
  ASSERT_TRUE(playing);
  demo.kill(SIGINT);
  // 130 is the shell convention for an end by SIGINT: 128 + 2.
  EXPECT_EQ(demo.wait(20s), 130);
  EXPECT_FALSE(anyProcessUses(out.path() + "/device")) << "every program it started has stopped";
}

TEST(Demo, SaysWhenAnAppDidNotEndCleanly) {
  // A stand-in for ondeck-host that does every step but fails on its way out.
  testsupport::TempDir programs;
  // The --programs folder needs the real receiver and poster too; only the host is replaced.
  for (const char* p : {"ondeck-receiver", "ondeck-post"}) {
    std::filesystem::create_symlink(programPath(p), programs.path() + "/" + p);
  }
  std::string host = programs.path() + "/ondeck-host";
  // `$2` is the bundle when the arguments begin with `--app BUNDLE`. Each step is answered with
  // "done", and only quit ends with status 3.
  std::ofstream(host) << "#!/bin/sh\n"
                         "echo \"ready $2\"\n"
                         "while read -r line; do\n"
                         "  [ \"$line\" = quit ] && exit 3\n"
                         "  echo \"done $line\"\n"
                         "done\n";
  // A newly written file has no execute permission, and the script could not be started without
  // it.
  std::filesystem::permissions(host, std::filesystem::perms::owner_all);
  testsupport::TempDir out;
  DemoRun r = runDemo({"--app", "com.spotify.client", "--out", out.path(), "--wait", "0.2",
                       "--programs", programs.path()});
  EXPECT_EQ(r.status, 1) << r.out;
  // Status 1 alone would prove little, as missing tracks give it too and this script sends none;
  // the message names the real cause.
  EXPECT_NE(r.out.find("demo: ondeck-host for com.spotify.client ended with status 3"),
            std::string::npos)
      << r.out;
}

TEST(Demo, RefusesWhatItCannotRun) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
  };
  const Row kCases[] = {
      {"an app without a session", {"--app", "com.example.none"}},
      {"a wait that is not a number", {"--wait", "soon"}},
      {"an unknown option", {"--fast"}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    DemoRun r = runDemo(row.args);
    // 2 marks a refused command line, apart from the 1 of a run that went wrong.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "") << "nothing started, nothing on the timeline";
  }
}

}  // namespace
