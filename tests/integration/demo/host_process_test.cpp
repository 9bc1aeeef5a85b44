// ondeck-host as a process: its options, its steps, and a running host that
// takes the receiver's control notifications posted with dbus-send.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/table.h"
#include "hosts/apps.h"
#include "support/process/app_processes.h"
#include "tests/integration/demo/artwork_check.h"
#include "tests/support/bus_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/dbus_send.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::programPath;

// Drives ondeck-host through its options, scripts and standard input, and compares what it prints
// with the exact lines expected. Short runs use ChildProcess and read the output to its end; where
// a host has to stay up, process::HostProcess pairs each step with its reply. The skip test closes
// the circle: the host announces its upcoming track to a receiver, a notification posted with
// dbus-send makes it drop that track, and the receiver must then hear of the one behind it. The
// bus for this comes from the global environment registered here.
auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

// Splits at newlines and drops them. Empty lines inside the text are kept, while a newline at the
// very end adds none: "a\n\nb\n" gives "a", "" and "b". A last line without a newline counts too.
// Empty text gives no lines at all, so a caller must check before it takes the first one.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

TEST(OndeckHost, ListsTheAppsItStandsInFor) {
  ChildProcess host(programPath("ondeck-host"), {"--list"});
  std::string expected;
  for (const hosts::AppInfo& app : hosts::knownApps()) {
    expected += std::string(app.bundleIdentifier) + "\t" + app.name + "\n";
  }
  // One entry is written out by hand. The rest of the expectation comes from the same table as the
  // listing, so an empty table would otherwise match an empty output.
  EXPECT_NE(expected.find("com.anghami.anghami\tAnghami\n"), std::string::npos);
  EXPECT_EQ(host.readAll(10s), expected);
  EXPECT_EQ(host.wait(10s), 0);
}

// Every served app, in each of its variants that the adapter fits, with the
// product injected: every step of its adapter is installed against the
// stand-in's classes.
TEST(OndeckHost, ReportsEveryStepOfTheInjectedAdapterInstalled) {
  for (const hosts::AppInfo& app : hosts::knownApps()) {
    std::vector<std::string> variants;
    for (const hosts::Variant& v : app.host.variants) {
      if (v.adapterFits) variants.push_back(v.name);
    }
    // The empty name stands for a run without --variant, so an app that has no fitting variant is
    // still tested once.
    if (variants.empty()) variants.push_back("");
    for (const std::string& variant : variants) {
      SCOPED_TRACE(std::string(app.name) + " " + variant);
      std::vector<std::string> args{"--app", app.bundleIdentifier, "--report"};
      if (!variant.empty()) args.insert(args.end(), {"--variant", variant});
      // Each run gets a fresh PLATFORM_ROOT, so no files from another run can influence the
      // report.
      testsupport::TempDir device;
      ChildProcess host(programPath("ondeck-host"), args,
                        {.env = {"PLATFORM_ROOT=" + device.path()}});
      std::vector<std::string> lines = linesOf(host.readAll(20s));
      ASSERT_FALSE(lines.empty());
      // rfind() with position 0 can match only at the start, so this asks whether the first line
      // begins with the adapter's name.
      EXPECT_EQ(lines[0].rfind(std::string("adapter ") + app.name, 0), 0u) << lines[0];
      size_t steps = 0;
      for (const std::string& line : lines) {
        if (line.starts_with("adapter ")) continue;
        ++steps;
        // Both checks are needed: " installed" also occurs in "not installed", so the first one
        // alone would accept a step that failed.
        EXPECT_NE(line.find(" installed"), std::string::npos) << line;
        EXPECT_EQ(line.find("not installed"), std::string::npos) << line;
      }
      const adapters::AdapterEntry* adapter = adapters::findAdapter(app.id);
      ASSERT_NE(adapter, nullptr);
      // Counts the steps the report should have. A step without a way belongs to every way; one
      // with a way counts only if the first line ends in that name, so a step of way "b" is left
      // out when the line ends in " way a". A step missing from the report is noticed only through
      // this count.
      size_t expected = 0;
      for (const adapters::Step& step : adapter->steps()) {
        // Steps of another way are not the chosen way's; the report names the way chosen.
        if (!step.way || lines[0].ends_with(std::string(" way ") + step.way)) ++expected;
      }
      EXPECT_EQ(steps, expected) << "one line per step of the chosen way";
      EXPECT_EQ(host.wait(10s), 0);
    }
  }
}

TEST(OndeckHost, ListsTheStepsAndVariantsOfOneApp) {
  for (const hosts::AppInfo& app : hosts::knownApps()) {
    SCOPED_TRACE(app.name);
    ChildProcess host(programPath("ondeck-host"), {"--app", app.bundleIdentifier, "--help"});
    std::string help = host.readAll(10s);
    EXPECT_EQ(host.wait(10s), 0);
    EXPECT_NE(help.find("  artwork ok|nil|fail|never"), std::string::npos);
    for (const hosts::AppStep& step : app.host.steps) {
      // The two spaces are the indentation of the help's lists, so the text has to stand there as
      // an entry of its own and not just somewhere in a sentence.
      EXPECT_NE(help.find(std::string("  ") + step.usage), std::string::npos) << step.usage;
    }
    for (const hosts::Variant& v : app.host.variants) {
      EXPECT_NE(help.find(std::string("  ") + v.name), std::string::npos) << v.name;
    }
  }
  ChildProcess wrong(programPath("ondeck-host"),
                     {"--app", "com.anghami.anghami", "--variant", "nightly"},
                     {.mergeStderr = true});
  // at() throws on an empty list, which googletest reports as a failure, where operator[] would be
  // undefined.
  EXPECT_EQ(linesOf(wrong.readAll(10s)).at(0),
            "ondeck-host: Anghami has no variant 'nightly'; it has only one way");
  EXPECT_EQ(wrong.wait(10s), 2);
}

// Only the first line is compared, since some messages go on, such as the list that follows "these
// do:". Each row must end with status 2 before any step is run. A folder and a device without end
// are refused by kind, as reading them as a script would fail or never finish.
TEST(OndeckHost, RefusesWhatItCannotRun) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* says;  // the first line of what it prints
  };
  const Row kCases[] = {
      {"no app", {}, "ondeck-host: --app BUNDLE is required"},
      {"an app it does not know",
       {"--app", "com.example.none"},
       "ondeck-host: no simulated app has the bundle identifier 'com.example.none'; these do:"},
      {"a script that is not there",
       {"--app", "com.spotify.client", "--script", "/nonexistent"},
       "ondeck-host: cannot read the script '/nonexistent'"},
      {"a script that is a folder",
       {"--app", "com.spotify.client", "--script", "/tmp"},
       "ondeck-host: the script '/tmp' is a folder"},
      {"a script that never ends",
       {"--app", "com.spotify.client", "--script", "/dev/zero"},
       "ondeck-host: the script '/dev/zero' is not a file"},
      {"an unknown option",
       {"--app", "com.spotify.client", "--fast"},
       "ondeck-host: unknown option '--fast'"},
      {"an option without its value", {"--app"}, "ondeck-host: --app needs a value"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    ChildProcess::Options o;
    o.mergeStderr = true;
    ChildProcess host(programPath("ondeck-host"), row.args, o);
    std::vector<std::string> out = linesOf(host.readAll(10s));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], row.says);
    EXPECT_EQ(host.wait(10s), 2);
  }
}

// The second line has 100000 characters, over the limit of 65536 bytes. The first step must be
// done all the same, which shows that a script is carried out as it is read and not checked as a
// whole beforehand; the step after the long line must not run.
TEST(OndeckHost, StopsAtALineTooLongToBeAStep) {
  testsupport::TempDir dir;
  std::string script = dir.path() + "/long.script";
  std::ofstream(script) << "enqueue a b\n" << std::string(100000, 'x') << "\nenqueue c d\n";
  ChildProcess host(programPath("ondeck-host"), {"--app", "com.spotify.client", "--script", script},
                    {.mergeStderr = true});
  std::string out = host.readAll(20s);
  EXPECT_EQ(host.wait(10s), 2) << out;
  EXPECT_NE(out.find("done enqueue a b"), std::string::npos) << out;
  EXPECT_NE(out.find("ondeck-host: line 2: longer than 65536 bytes"), std::string::npos) << out;
  EXPECT_EQ(out.find("enqueue c d"), std::string::npos) << out;
}

// Steps arrive on standard input, and a failed one does not end the session. Failed steps count in
// the numbering too: "play 5" is the third, "dance" the fourth and the up-next step the sixth.
// Only that step differs between the two apps, so its lines come from the row.
TEST(OndeckHost, CarriesOutEachStepAndSaysWhichItCannot) {
  struct Row {
    const char* bundle;
    std::vector<std::string> upnext;  // what the up-next step prints
  };
  const Row kCases[] = {
      {"com.anghami.anghami",
       {"ondeck-host: line 6: upnext: this app has no separate up-next queue",
        "failed upnext C Z"}},
      {"com.spotify.client", {"done upnext C Z"}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.bundle);
    testsupport::TempDir noLibraries;  // the app alone, nothing injected
    ChildProcess::Options o;
    o.mergeStderr = true;
    ChildProcess host(programPath("ondeck-host"),
                      {"--app", row.bundle, "--lib-dir", noLibraries.path()}, o);
    for (const char* line : {"enqueue A X", "enqueue \"B b\" Y", "play 5", "dance", "play 1",
                             "upnext C Z", "show", "quit"}) {
      // All steps are written before any output is read; these few short lines fit in the pipes,
      // so neither side has to wait for the other.
      ASSERT_TRUE(host.writeLine(line));
    }
    std::vector<std::string> expected = {
        std::string("ready ") + row.bundle,
        "done enqueue A X",
        "done enqueue \"B b\" Y",
        "ondeck-host: line 3: play: no track at index 5 (the queue has 2 tracks)",
        "failed play 5",
        "ondeck-host: line 4: unknown step 'dance': this app has no such step (see --help)",
        "failed dance",
        "done play 1"};
    expected.insert(expected.end(), row.upnext.begin(), row.upnext.end());
    // Positions count from 0, so "play 1" puts the mark on "B b". The list is the same for both
    // apps: a track accepted by the up-next step does not appear in it.
    for (const char* l : {"  0. A - X", "> 1. B b - Y", "done show", "done quit"}) {
      expected.push_back(l);
    }
    EXPECT_EQ(linesOf(host.readAll(20s)), expected);
    EXPECT_EQ(host.wait(10s), 0);
  }
}

// Comments and blank lines print nothing, and nothing after quit is carried out. Steps that fail
// leave the exit status at 0, unlike a script that cannot be read, which gives 2.
TEST(OndeckHost, PlaysAScriptToItsEndOrToQuit) {
  struct Row {
    const char* name;
    const char* script;
    std::vector<std::string> says;  // after "ready"
  };
  const Row kCases[] = {
      {"to the end",
       "enqueue A X\n# a comment\n\nplay 0\nshow\n",
       {"done enqueue A X", "done play 0", "> 0. A - X", "done show"}},
      {"to quit", "enqueue A X\nquit\nplay 0\n", {"done enqueue A X", "done quit"}},
      {"with waits and mistakes",
       "wait 20\nplay 0\nenqueue A\n",
       {"done wait 20", "ondeck-host: line 2: play: no track at index 0 (the queue has 0 tracks)",
        "failed play 0", "ondeck-host: line 3: usage: enqueue TITLE ARTIST"}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    testsupport::TempDir folder;
    std::string script = folder.path() + "/session.txt";
    std::ofstream(script) << row.script;
    ChildProcess::Options o;
    o.mergeStderr = true;
    // The script's folder also serves as the library folder. It holds nothing but the script, so
    // the app runs with nothing injected.
    ChildProcess host(
        programPath("ondeck-host"),
        {"--app", "com.anghami.anghami", "--script", script, "--lib-dir", folder.path()}, o);
    std::vector<std::string> expected = {"ready com.anghami.anghami"};
    expected.insert(expected.end(), row.says.begin(), row.says.end());
    EXPECT_EQ(linesOf(host.readAll(20s)), expected);
    EXPECT_EQ(host.wait(10s), 0);
  }
}

// Builds the name a running host listens for: "skipNext" and "com.spotify.client" give
// "se.quillstone.ondeck/skipNext/com.spotify.client".
std::string controlName(const char* what, const std::string& bundle) {
  return std::string("se.quillstone.ondeck/") + what + "/" + bundle;
}

TEST(RunningHost, TakesTheSkipPostedWithDbusSendAndTheReceiverGetsTheNewUpcomingTrack) {
  struct Row {
    const char* bundle;
    std::vector<const char*> notifications;  // posted with dbus-send, in order
    const char* queueAfter;                  // `show` once the new track arrived
  };
  // Anghami removes the song quietly; its update brings the new one.
  // Spotify's own state change after the removal brings it.
  const Row kCases[] = {
      {"com.anghami.anghami",
       {"skipNext", "manualUpdate"},
       "> 0. Alpha - One\n  1. Gamma - Three\n"},
      {"com.spotify.client", {"skipNext"}, "> 0. Alpha - One\n  1. Gamma - Three\n"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.bundle);
    // Serves both processes as platform root and the receiver as artwork folder. It is declared
    // before them and so destroyed after them.
    testsupport::TempDir out;
    ChildProcess::Options env;
    env.env = {"PLATFORM_ROOT=" + out.path()};
    // Started before the host, so that it is already listening when the host announces its first
    // track.
    process::ReceiverProcess receiver(
        {.args = {"--artwork-dir", out.path()}, .child = env, .readyWithin = 10s});
    ASSERT_TRUE(receiver.ready());
    process::HostProcess host(row.bundle, {.child = env, .readyWithin = 10s});
    ASSERT_TRUE(host.ready());
    for (const char* step :
         {"enqueue Alpha One", "enqueue Beta Two", "enqueue Gamma Three", "play 0"}) {
      // Waits for each step to be done before giving the next, so the queue is complete when track
      // 0 starts to play.
      ASSERT_TRUE(host.step(step, 10s).done()) << step;
    }
    // The skip removes whatever is upcoming, so it may be posted only once Beta is known to be
    // that track.
    ASSERT_FALSE(receiver.awaitEvent("next", row.bundle, "Beta", 10s).empty())
        << "the first upcoming track";

    for (const char* what : row.notifications) {
      ASSERT_TRUE(testsupport::dbusSendDarwin(controlName(what, row.bundle))) << what;
    }
    nlohmann::json next = receiver.awaitEvent("next", row.bundle, "Gamma", 10s);
    ASSERT_FALSE(next.empty()) << "the new upcoming track after the skip";
    EXPECT_EQ(next.value("subtitle", ""), "Three");
    ASSERT_TRUE(next.contains("artwork")) << next.dump();
    // The helper decodes the file and compares its pixels with the picture drawn for this title
    // and artist. It returns an empty string on a match and otherwise the reason, which then shows
    // in the failure message.
    EXPECT_EQ(demotest::artworkProblem(next["artwork"].value("file", ""), {"Gamma", "Three"}), "");

    process::HostProcess::Reply show = host.step("show", 10s);
    ASSERT_TRUE(show.done());
    std::string shown;
    // The reply holds lines without their newlines, so they are put back to compare the whole list
    // at once.
    for (const std::string& l : show.output) shown += l + "\n";
    EXPECT_EQ(shown, row.queueAfter) << "exactly the upcoming track was removed";
    // The end of its input ends the host normally, with status 0, without a quit step.
    host.child().closeStdin();
    EXPECT_EQ(host.child().wait(10s), 0);
  }
}

}  // namespace

namespace {

// Tests the driver class itself, which the skip test above relies on: readiness, the kinds of
// reply, and what it does with a program that has ended or is the wrong one.
TEST(HostDriver, WaitsForReadyAndTellsDoneFromFailedWithWhatTheStepPrinted) {
  testsupport::TempDir noLibraries;
  // Error messages are merged into the output, as otherwise the reason for a failed step would be
  // missing from its reply.
  process::HostProcess host("com.anghami.anghami", {.args = {"--lib-dir", noLibraries.path()},
                                                    .child = {.mergeStderr = true}});
  ASSERT_TRUE(host.ready()) << "it said ready com.anghami.anghami";
  EXPECT_TRUE(host.step("enqueue A X", 10s).done());
  // The spaces around the step are deliberate: the reply must still be matched to it, although the
  // host names the step without them.
  process::HostProcess::Reply failed = host.step("  play 5 ", 10s);
  EXPECT_EQ(failed.kind, process::HostProcess::Reply::Kind::kFailed);
  EXPECT_EQ(failed.output, std::vector<std::string>{
                               "ondeck-host: line 2: play: no track at index 5 (the queue has "
                               "1 track)"});
  process::HostProcess::Reply shown = host.step("show", 10s);
  EXPECT_TRUE(shown.done());
  // Without a successful play step no track is current, so the entry has no ">" mark.
  EXPECT_EQ(shown.output, std::vector<std::string>{"  0. A - X"});
  EXPECT_TRUE(host.quit(10s));
  // A step sent after the end must come back as kGone, a kind apart from kFailed, so a caller can
  // tell a dead host from a refused step.
  EXPECT_EQ(host.step("next", 2s).kind, process::HostProcess::Reply::Kind::kGone)
      << "a program that has ended takes no step";

  process::HostProcess unknown("com.example.none", {.readyWithin = 5s});
  EXPECT_FALSE(unknown.ready()) << "no app of that bundle identifier launches";

  // A host that says it is another app is not ready as this one.
  testsupport::TempDir folder;
  std::string other = folder.path() + "/other-host";
  // Stands in for a host that runs but names another app. It sleeps longer than the 1 s allowed,
  // so it is refused for its name and not for having ended. The temporary stream closes the file
  // here, since Linux does not execute a file that is still open for writing.
  std::ofstream(other) << "#!/bin/sh\necho \"ready com.other.app\"\nsleep 10\n";
  // A newly written file is not executable, so the permission has to be added before the start.
  std::filesystem::permissions(other, std::filesystem::perms::owner_all);
  process::HostProcess wrong("com.anghami.anghami", {.program = other, .readyWithin = 1s});
  EXPECT_FALSE(wrong.ready());
  // The line that did not fit is kept, so a caller can show what the program said instead.
  EXPECT_EQ(wrong.startOutput(), std::vector<std::string>{"ready com.other.app"});
}

}  // namespace
