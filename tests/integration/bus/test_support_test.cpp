// The shared process helpers and test helpers: a private bus that other
// programs reach through the environment, child processes whose waits all
// end, the drivers of ondeck-host and ondeck-receiver (here with stand-ins
// that print what those print), temporary folders.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/process/app_processes.h"
#include "support/process/child.h"
#include "support/process/private_bus.h"
#include "support/process/process_status.h"
#include "support/process/program_path.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using ChildProcess = process::Child;
using process::PrivateBus;

// A file that cannot be opened gives an empty string, the same as an empty file, so a test
// comparing the contents fails instead of stopping here.
std::string contentsOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The script runs as a child of /bin/sh, so pid() is the shell's own pid. Scripts that are
// signalled or checked by pid therefore use exec, which puts the long-running program in the
// shell's place under that pid.
ChildProcess shell(const std::string& script, ChildProcess::Options options = {}) {
  return ChildProcess("/bin/sh", {"-c", script}, std::move(options));
}

TEST(APrivateBus, IsReachedByOtherProgramsThroughTheEnvironment) {
  // An optional keeps a variable that was not set apart from one set to an empty string, so the
  // comparison at the end covers both.
  std::optional<std::string> before;
  if (const char* a = getenv("DBUS_SESSION_BUS_ADDRESS")) before = a;
  {
    // While this object lives, the variable in this process's own environment names its bus. Child
    // processes inherit it, which is how dbus-send --session finds the bus without being told.
    PrivateBus bus;
    ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_EQ(getenv("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    EXPECT_TRUE(bus.running());
    auto send = shell(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetId");
    // The output is read to its end before the wait, so dbus-send's own error text is there to
    // print if its status is not 0.
    std::string out = send.readAll(10s);
    EXPECT_EQ(send.wait(10s), 0) << out;
    EXPECT_NE(out.find("string \""), std::string::npos) << out;
  }
  // The previous address is back once the bus is gone.
  const char* after = getenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, before);
}

TEST(APrivateBus, StopsItsDaemonAndRemovesItsFolder) {
  pid_t pid;
  std::string socketDir;
  {
    PrivateBus bus;
    pid = bus.pid();
    // The socket path stands between "path=" (5 characters) and the next comma:
    // "unix:path=/tmp/d/s,guid=1" gives "/tmp/d/s", whose folder is "/tmp/d". Without a comma,
    // find returns npos and substr keeps the whole rest.
    auto pos = bus.address().find("path=");
    ASSERT_NE(pos, std::string::npos) << bus.address();
    std::string path = bus.address().substr(pos + 5);
    path = path.substr(0, path.find(','));
    socketDir = std::filesystem::path(path).parent_path();
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(socketDir)) << socketDir;
  // Signal 0 is not delivered; kill only tells whether the pid exists. An ended child that nobody
  // has waited for still counts as existing, so this also needs the daemon to have been reaped.
  EXPECT_NE(kill(pid, 0), 0) << "the daemon outlived the bus";
}

TEST(APrivateBus, KeepsAFolderItIsGivenWithItsConfigAndLog) {
  testsupport::TempDir root;
  // The test does not create this folder itself. It lies inside root, which is declared before the
  // bus and so is removed after it.
  std::string folder = root.path() + "/bus";
  pid_t pid;
  {
    PrivateBus bus({.folder = folder, .logFile = folder + "/daemon.log"});
    pid = bus.pid();
    EXPECT_NE(bus.address().find("path=" + folder + "/"), std::string::npos) << bus.address();
    auto send = shell(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetId");
    // gtest evaluates the streamed readAll only if the comparison fails. Waiting first is possible
    // because the reply is short enough to fit in the pipe.
    EXPECT_EQ(send.wait(10s), 0) << send.readAll(1s);
  }
  EXPECT_NE(kill(pid, 0), 0) << "the daemon outlived the bus";
  // The config is looked for after the bus has been destroyed: a folder given by the caller stays,
  // unlike the one the bus makes for itself in the test above.
  EXPECT_NE(contentsOf(folder + "/bus.conf").find("<listen>unix:dir=" + folder + "</listen>"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder + "/daemon.log"));
}

TEST(AChildProcess, ReadsLinesWritesInputAndReportsTheExitCode) {
  // The shell stops at read until the test writes a line, so "got hello" can only come from the
  // input that was sent. The status 7 cannot be mistaken for an ordinary success or failure.
  auto child = shell("echo first; echo second; read x; echo \"got $x\"; exit 7");
  EXPECT_EQ(child.readLine(5s), "first");
  EXPECT_EQ(child.readLine(5s), "second");
  EXPECT_TRUE(child.writeLine("hello"));
  EXPECT_EQ(child.readLine(5s), "got hello");
  EXPECT_EQ(child.readLine(5s), std::nullopt) << "output has ended";
  EXPECT_EQ(child.wait(5s), 7);
}

TEST(AChildProcess, GivesUpWaitingAtTheDeadline) {
  // Standard input is an open pipe with nothing in it, so read blocks: there is neither a line nor
  // an exit within 50 ms. Both waits answer nullopt and leave the child usable for the calls after
  // them.
  auto child = shell("read x; echo late");
  EXPECT_EQ(child.readLine(50ms), std::nullopt);
  EXPECT_EQ(child.wait(50ms), std::nullopt);
  child.closeStdin();  // read fails, the shell goes on
  EXPECT_EQ(child.readLine(5s), "late");
  EXPECT_EQ(child.wait(5s), 0);
}

TEST(AChildProcess, ReportsTheSignalThatEndedIt) {
  // With exec the signal reaches sleep itself. Reading "up" first makes sure that the script has
  // started before it is signalled.
  auto child = shell("echo up; exec sleep 30");
  ASSERT_EQ(child.readLine(5s), "up");
  child.kill(SIGTERM);
  // An end by signal is reported as a shell would report it, 128 plus the signal number: 143 for
  // SIGTERM, which is 15.
  EXPECT_EQ(child.wait(5s), 128 + SIGTERM);
}

TEST(AChildProcess, KillsItsProgramWhenDestroyed) {
  pid_t pid;
  {
    auto child = shell("echo up; exec sleep 30");
    ASSERT_EQ(child.readLine(5s), "up");
    pid = child.pid();
  }
  EXPECT_NE(kill(pid, 0), 0) << "the program outlived its ChildProcess";
}

TEST(AChildProcess, SetsAndRemovesEnvironmentVariables) {
  setenv("ONDECK_SUPPORT_INHERITED", "yes", 1);
  setenv("ONDECK_SUPPORT_REMOVED", "yes", 1);
  ChildProcess::Options options;
  options.env = {"ONDECK_SUPPORT_ADDED=a b"};
  // The inherited variable shows that env adds to the parent's environment and does not replace
  // it. In the script, ${NAME-unset} prints "unset" for a variable that does not exist but nothing
  // for an empty one, so the test tells removal from emptying.
  options.unsetEnv = {"ONDECK_SUPPORT_REMOVED"};
  auto child = shell(
      "echo \"$ONDECK_SUPPORT_INHERITED|$ONDECK_SUPPORT_ADDED|${ONDECK_SUPPORT_REMOVED-unset}\"",
      options);
  EXPECT_EQ(child.readLine(5s), "yes|a b|unset");
  EXPECT_EQ(child.wait(5s), 0);
  // setenv changed this test program itself, so the variables are taken out again before later
  // tests start children.
  unsetenv("ONDECK_SUPPORT_INHERITED");
  unsetenv("ONDECK_SUPPORT_REMOVED");
}

TEST(AChildProcess, MergesStandardErrorWhenAsked) {
  ChildProcess::Options options;
  options.mergeStderr = true;
  auto child = shell("echo out; echo err >&2", options);
  // Both streams write into one pipe, so the lines keep the order in which the shell wrote them.
  EXPECT_EQ(child.readAll(5s), "out\nerr\n");
  EXPECT_EQ(child.wait(5s), 0);
}

TEST(AChildProcess, RefusesAProgramThatCannotRun) {
  // A program that cannot be started shows up in the constructor, not later as an exit status. The
  // type differs from the one for contradictory options below: std::invalid_argument is a
  // logic_error, not a runtime_error.
  EXPECT_THROW(ChildProcess("/nonexistent/program", {}), std::runtime_error);
  struct Row {
    const char* name;
    ChildProcess::Options options;
  };
  const Row kCases[] = {
      {"standard error both merged and to a file",
       {.mergeStderr = true, .stderrFile = "/dev/null"}},
      {"standard error merged into an output not piped",
       {.mergeStderr = true, .pipeStdout = false}},
      {"the extra descriptor on standard error", {.extraOutputFd = 2}},
      {"an environment entry without a value", {.env = {"JUST_A_NAME"}}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // The script itself would succeed, so the options of the row are the sole cause of the
    // exception.
    EXPECT_THROW(shell("exit 0", row.options), std::invalid_argument);
  }
}

TEST(AChildProcess, HandsOverTheDescriptorsAndSettingsAskedFor) {
  testsupport::TempDir dir;
  std::string log = dir.path() + "/err.log";
  // The temporary stream closes at the end of the statement, so "before" is in the file when the
  // child opens it.
  std::ofstream(log) << "before\n";
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // The lowest CPU this process may use is taken, as CPU 0 can be outside its set: with 2-5
  // allowed, cpu becomes 2.
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  // Field 5 of /proc/PID/stat is the process group, and $$ is the shell's pid; the two are equal
  // for the leader of a new group. /proc/self there is grep, which inherits the CPU set of the
  // shell. The read fails at once because standard input is not a pipe, which makes the script
  // print "no input".
  auto child = shell(
      "echo err >&2; echo extra >&4; read x || echo \"no input\"; "
      "echo \"$(cut -d' ' -f5 /proc/$$/stat) $(grep Cpus_allowed_list /proc/self/status | cut "
      "-f2)\"",
      {.cpu = cpu,
       .stderrFile = log,
       .pipeStdin = false,
       .extraOutputFd = 4,
       .newProcessGroup = true});
  EXPECT_EQ(child.readExtraLine(5s), "extra");
  EXPECT_EQ(child.readLine(5s), "no input") << "standard input is /dev/null";
  EXPECT_EQ(child.readLine(5s), std::to_string(child.pid()) + " " + std::to_string(cpu))
      << "its own process group, pinned";
  EXPECT_EQ(child.wait(5s), 0);
  EXPECT_EQ(contentsOf(log), "before\nerr\n") << "standard error is appended to the file";
}

TEST(AChildProcess, GivesUpReadingOnceInterrupted) {
  // The callback answers false to the first three questions and true from the fourth on, so "up"
  // has to be read before then. The counter is declared before the child, whose options hold a
  // reference to it.
  std::atomic<int> asked{0};
  auto child = shell("echo up; exec sleep 30", {.interrupted = [&] { return ++asked > 3; }});
  EXPECT_EQ(child.readLine(60s), "up");
  // sleep keeps the output open for 30 s and the deadline is 60 s, so an early nullopt from a
  // child that still runs comes from the interruption.
  EXPECT_EQ(child.readLine(60s), std::nullopt);
  EXPECT_GT(asked, 3) << "the read gave up because of the interruption";
  EXPECT_TRUE(child.running()) << "not because its output ended";
  // The callback goes on answering true, so later reads also give up, each with its own empty
  // result: false here, an empty string from readAll.
  EXPECT_FALSE(child.waitForLine("never", 60s));
  EXPECT_EQ(child.readAll(60s), "");
}

TEST(AChildProcess, StopsWithATermThenAKillAfterTheGrace) {
  struct Row {
    const char* name;
    const char* script;
    int status;
  };
  // A shell runs a trap only after its foreground command ends, so the first script puts sleep in
  // the background and uses wait, which a signal interrupts; the trap then kills sleep by $!. In
  // the second, an ignored signal stays ignored across exec, so sleep outlasts the 200 ms grace
  // and ends by SIGKILL, with status 128 + 9 = 137.
  const Row kCases[] = {
      {"one that ends on SIGTERM", "trap 'kill $!; exit 0' TERM; echo up; sleep 30 & wait", 0},
      {"one that ignores SIGTERM", "trap '' TERM; echo up; exec sleep 30", 128 + SIGKILL},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    auto child = shell(row.script);
    ASSERT_EQ(child.readLine(5s), "up");
    child.stop(200ms);
    // A wait of 0 ms leaves no time for anything more to happen: the program must have ended, and
    // its status be known, when stop returns.
    EXPECT_EQ(child.wait(0ms), row.status);
  }
}

TEST(AChildProcess, WaitsForAChosenLine) {
  auto child = shell("echo a; echo b; echo ready; echo after");
  std::vector<std::string> skipped;
  // The lines before the match go to skipped, the match itself does not, and the next read starts
  // right after it.
  EXPECT_TRUE(child.waitForLine("ready", 5s, &skipped));
  EXPECT_EQ(skipped, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(child.readLine(5s), "after");
  EXPECT_FALSE(child.waitForLine("never", 5s)) << "output ended without it";
}

using Output = process::ReceiverProcess::Output;

// A receiver stand-in: a shell script that prints what ondeck-receiver
// prints, its events and its notes.
process::ReceiverProcess::Options standInReceiver(const std::string& script, Output output) {
  // The shell takes the receiver's place, and the script travels as its -c argument.
  return {.args = {"-c", script}, .program = "/bin/sh", .readyWithin = 5s, .output = output};
}

TEST(AReceiverDriver, ReadsItsEventsInOrderAndKeepsItsNotesApart) {
  const std::string script =
      "echo starting; echo '{\"event\":\"http\",\"url\":\"http://127.0.0.1:8123/\"}';"
      "echo '{\"event\":\"ready\"}'; echo 'a note';"
      "echo '{\"event\":\"next\",\"app\":\"a.b\",\"title\":\"One\"}';"
      "echo '{\"event\":\"next\",\"app\":\"c.d\",\"title\":\"Two\"}';"
      "echo 'the bus is back again'; echo '{\"event\":\"closed\",\"app\":\"a.b\"}';"
      "exec sleep 30";
  for (Output output : {Output::kOnDemand, Output::kReadAlong}) {
    SCOPED_TRACE(output == Output::kOnDemand ? "read on demand" : "read along");
    process::ReceiverProcess receiver(standInReceiver(script, output));
    ASSERT_TRUE(receiver.ready());
    EXPECT_EQ(receiver.webView(), "http://127.0.0.1:8123/");
    EXPECT_EQ(receiver.port(), 8123);
    // What came before the ready event is kept here, plain lines and events alike, without the
    // ready event itself.
    EXPECT_EQ(receiver.startOutput(),
              (std::vector<std::string>{
                  "starting", "{\"event\":\"http\",\"url\":\"http://127.0.0.1:8123/\"}"}));
    EXPECT_EQ(receiver.next(5s),
              nlohmann::json::parse(R"({"event":"next","app":"a.b","title":"One"})"));
    // The search for the event passed over this note. The later "the bus is back again" is not
    // listed yet, even when the output is read along: notes appear as the reading of events gets
    // past them.
    EXPECT_EQ(receiver.notes(), std::vector<std::string>{"a note"});
    EXPECT_EQ(receiver.nextOf("a.b", 5s),
              nlohmann::json::parse(R"({"event":"closed","app":"a.b"})"))
        << "the other app's event is passed over";
    // The text is matched as a part of the note, "back" in "the bus is back again". The deadline
    // of 0 s is enough because nextOf has already read past it.
    EXPECT_TRUE(receiver.awaitNote("back", 0s)) << "a note read while looking for an event";
    EXPECT_FALSE(receiver.awaitNote("never", 300ms));
    // An empty object means that no event came. It also shows that the c.d event nextOf passed
    // over was consumed and is not handed out later.
    EXPECT_EQ(receiver.next(300ms), nlohmann::json::object()) << "nothing more came";
  }
}

// An event must match the kind and whichever of app and title is not empty. For "next", "a.b",
// "Two", event 0 has another title, event 1 another app and event 2 another kind, so event 3 is
// the answer.
TEST(AReceiverDriver, AwaitsTheFirstEventOfAKindAppAndTitle) {
  const std::vector<std::string> events = {R"({"event":"next","app":"a.b","title":"One"})",
                                           R"({"event":"next","app":"c.d","title":"Two"})",
                                           R"({"event":"none","app":"a.b"})",
                                           R"({"event":"next","app":"a.b","title":"Two"})"};
  std::string script = "echo '{\"event\":\"ready\"}';";
  for (const std::string& e : events) script += "echo '" + e + "';";
  script += "exec sleep 30";
  struct Row {
    const char* kind;
    const char* app;    // empty: any
    const char* title;  // empty: any
    int first;          // the event awaited, -1 for none
  } const kCases[] = {
      {"next", "", "", 0},    {"next", "c.d", "", 1},    {"none", "a.b", "", 2},
      {"next", "", "Two", 1}, {"next", "a.b", "Two", 3}, {"closed", "a.b", "", -1},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(std::string(row.kind) + " " + row.app + " " + row.title);
    // Looking for an event consumes those before it, so each row starts a receiver of its own.
    process::ReceiverProcess receiver(standInReceiver(script, Output::kOnDemand));
    ASSERT_TRUE(receiver.ready());
    nlohmann::json got = receiver.awaitEvent(row.kind, row.app, row.title, 1s);
    EXPECT_EQ(got,
              row.first < 0 ? nlohmann::json::object() : nlohmann::json::parse(events[row.first]));
  }
}

TEST(AReceiverDriver, ReadingAlongLeavesTheReceiverNeverWaitingToWrite) {
  // Far more than a pipe holds, then one last event.
  const std::string script =
      "echo '{\"event\":\"ready\"}'; head -c 2000000 /dev/zero | tr '\\0' x | fold -w 100;"
      "echo; echo '{\"event\":\"last\"}'";
  for (Output output : {Output::kReadAlong, Output::kDiscard}) {
    SCOPED_TRACE(output == Output::kReadAlong ? "read along" : "discarded");
    process::ReceiverProcess receiver(standInReceiver(script, output));
    ASSERT_TRUE(receiver.ready());
    // The test reads nothing before this wait. If the driver left the output in the pipe, the pipe
    // would fill, the script would block in a write and the wait would run into its deadline.
    EXPECT_EQ(receiver.child().wait(20s), 0) << "it wrote everything while nobody asked";
    // Getting to the last event means going through all 20,000 notes, hence 5 s. When the output
    // is discarded nothing is expected, and 300 ms is enough to see that.
    nlohmann::json last = receiver.next(output == Output::kReadAlong ? 5s : 300ms);
    if (output == Output::kReadAlong) {
      EXPECT_EQ(last, nlohmann::json::parse(R"({"event":"last"})")) << "and all of it was kept";
      EXPECT_EQ(receiver.notes().size(), 20'000u);
    } else {
      EXPECT_EQ(last, nlohmann::json::object()) << "and all of it was dropped";
    }
  }
}

TEST(AHostDriver, FindsWhatTheAppSaidBeforeAndAfterItsSteps) {
  testsupport::TempDir folder;
  std::string host = folder.path() + "/host";
  std::ofstream(host) << "#!/bin/sh\necho loading\necho 'ready com.x'\nread l\necho \"in $l\"\n"
                         "echo \"done $l\"\nread l\necho 'a late note'\nexec sleep 30\n";
  // A file made by ofstream has no execute permission, and the driver starts this one as a
  // program.
  std::filesystem::permissions(host, std::filesystem::perms::owner_all);
  process::HostProcess app("com.x", {.program = host, .readyWithin = 5s});
  ASSERT_TRUE(app.ready());
  EXPECT_TRUE(app.said("loading")) << "before it was ready";
  EXPECT_FALSE(app.said("in step")) << "not yet said";
  ASSERT_TRUE(app.step("step", 5s).done());
  EXPECT_TRUE(app.said("in step")) << "while it took the step";
  EXPECT_FALSE(app.said("late")) << "without a deadline it does not wait";
  // This line goes straight to the child and not through step, because the script prints no "done"
  // line for it.
  ASSERT_TRUE(app.child().writeLine("more"));
  EXPECT_TRUE(app.said("late", 5s)) << "with one it reads on";
}

TEST(AProcessStatus, CountsTheThreadsAndDescriptorsAProcessHas) {
  const pid_t self = getpid();
  // ThreadSanitizer starts a thread of its own when the program makes its
  // first: that one is made before the count to compare with.
  std::thread([] {}).join();
  const int threads = process::threadCount(self);
  const size_t descriptors = process::openDescriptors(self);
  std::atomic<bool> stop{false};
  std::vector<std::thread> more;
  // The threads run until stop is set, so they are all still there when they are counted.
  for (int i = 0; i < 3; ++i) {
    more.emplace_back([&] {
      while (!stop) std::this_thread::sleep_for(1ms);
    });
  }
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  // Both counts are compared with those taken before, since the program may have other threads and
  // open files: three threads and the two ends of one pipe are added.
  EXPECT_EQ(process::threadCount(self), threads + 3);
  EXPECT_EQ(process::openDescriptors(self), descriptors + 2);
  // The flag must be set before the joins, or the loops would never end and join would wait
  // forever.
  stop = true;
  for (std::thread& t : more) t.join();
  close(pipes[0]);
  close(pipes[1]);
  ChildProcess ended = shell("exit 0");
  // The wait also reaps the child, so its pid has no entry in /proc left to read: the thread count
  // is then 0 and the status value -1.
  ASSERT_EQ(ended.wait(5s), 0);
  EXPECT_EQ(process::threadCount(ended.pid()), 0) << "a process that is not there";
  EXPECT_EQ(process::statusKb(ended.pid(), "VmRSS"), -1);
}

TEST(TheProgramPaths, AreThisProgramAndItsSiblingsInItsFolder) {
  // This is the file name of the built test program, so renaming the program means changing it
  // here and in the sibling's path below.
  EXPECT_EQ(std::filesystem::path(process::runningProgram()).filename(), "bus_test_support_test");
  EXPECT_EQ(std::filesystem::path(process::runningProgram()).parent_path(),
            process::programDirectory());
  // The program starts itself as its own sibling. With --gtest_list_tests it prints the test names
  // and runs none, so this test does not start itself again and again.
  ChildProcess sibling(process::programPath("bus_test_support_test"),
                       {"--gtest_list_tests", "--gtest_filter=TheProgramPaths.*"});
  EXPECT_NE(sibling.readAll(10s).find("AreThisProgramAndItsSiblingsInItsFolder"), std::string::npos)
      << "a program found by its name beside this one";
  EXPECT_EQ(sibling.wait(10s), 0);
}

TEST(ATempDir, IsRemovedWithItsContents) {
  std::string path;
  {
    testsupport::TempDir dir;
    path = dir.path();
    // Nested folders with a file at the bottom need a recursive removal; removing an empty folder
    // would not do.
    std::filesystem::create_directories(path + "/a/b");
    std::ofstream(path + "/a/b/file") << "x";
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
