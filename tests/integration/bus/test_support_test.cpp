// The shared test helpers: a private bus that other programs reach through
// the environment, and child processes whose waits all end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::PrivateBus;

ChildProcess shell(const std::string& script, ChildProcess::Options options = {}) {
  return ChildProcess("/bin/sh", {"-c", script}, std::move(options));
}

TEST(APrivateBus, IsReachedByOtherProgramsThroughTheEnvironment) {
  std::optional<std::string> before;
  if (const char* a = getenv("DBUS_SESSION_BUS_ADDRESS")) before = a;
  {
    PrivateBus bus;
    ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_EQ(getenv("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    EXPECT_TRUE(bus.running());
    auto send = shell(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetId");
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
    auto pos = bus.address().find("path=");
    ASSERT_NE(pos, std::string::npos) << bus.address();
    std::string path = bus.address().substr(pos + 5);
    path = path.substr(0, path.find(','));
    socketDir = std::filesystem::path(path).parent_path();
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(socketDir)) << socketDir;
  EXPECT_NE(kill(pid, 0), 0) << "the daemon outlived the bus";
}

TEST(AChildProcess, ReadsLinesWritesInputAndReportsTheExitCode) {
  auto child = shell("echo first; echo second; read x; echo \"got $x\"; exit 7");
  EXPECT_EQ(child.readLine(5s), "first");
  EXPECT_EQ(child.readLine(5s), "second");
  EXPECT_TRUE(child.writeLine("hello"));
  EXPECT_EQ(child.readLine(5s), "got hello");
  EXPECT_EQ(child.readLine(5s), std::nullopt) << "output has ended";
  EXPECT_EQ(child.wait(5s), 7);
}

TEST(AChildProcess, GivesUpWaitingAtTheDeadline) {
  auto child = shell("read x; echo late");
  EXPECT_EQ(child.readLine(50ms), std::nullopt);
  EXPECT_EQ(child.wait(50ms), std::nullopt);
  child.closeStdin();  // read fails, the shell goes on
  EXPECT_EQ(child.readLine(5s), "late");
  EXPECT_EQ(child.wait(5s), 0);
}

TEST(AChildProcess, ReportsTheSignalThatEndedIt) {
  auto child = shell("echo up; exec sleep 30");
  ASSERT_EQ(child.readLine(5s), "up");
  child.kill(SIGTERM);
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
  options.unsetEnv = {"ONDECK_SUPPORT_REMOVED"};
  auto child = shell(
      "echo \"$ONDECK_SUPPORT_INHERITED|$ONDECK_SUPPORT_ADDED|${ONDECK_SUPPORT_REMOVED-unset}\"",
      options);
  EXPECT_EQ(child.readLine(5s), "yes|a b|unset");
  EXPECT_EQ(child.wait(5s), 0);
  unsetenv("ONDECK_SUPPORT_INHERITED");
  unsetenv("ONDECK_SUPPORT_REMOVED");
}

TEST(AChildProcess, MergesStandardErrorWhenAsked) {
  ChildProcess::Options options;
  options.mergeStderr = true;
  auto child = shell("echo out; echo err >&2", options);
  EXPECT_EQ(child.readAll(5s), "out\nerr\n");
  EXPECT_EQ(child.wait(5s), 0);
}

TEST(AChildProcess, RefusesAProgramThatCannotRun) {
  EXPECT_THROW(ChildProcess("/nonexistent/program", {}), std::runtime_error);
}

TEST(AChildProcess, WaitsForAChosenLine) {
  auto child = shell("echo a; echo b; echo ready; echo after");
  std::vector<std::string> skipped;
  EXPECT_TRUE(child.waitForLine("ready", 5s, &skipped));
  EXPECT_EQ(skipped, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(child.readLine(5s), "after");
  EXPECT_FALSE(child.waitForLine("never", 5s)) << "output ended without it";
}

TEST(ATempDir, IsRemovedWithItsContents) {
  std::string path;
  {
    testsupport::TempDir dir;
    path = dir.path();
    std::filesystem::create_directories(path + "/a/b");
    std::ofstream(path + "/a/b/file") << "x";
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
