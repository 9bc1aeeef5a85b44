// Processes on one private bus: messages of every type arrive exactly,
// dbus-send is a peer, malformed signals are dropped, match rules follow
// the subscribers, and a process ends cleanly whatever its bus does.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/integration/bus/message_text.h"
#include "tests/integration/bus/sample_messages.h"
#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

std::string peerPath() {
  return testsupport::programPath("bus-peer");
}

ChildProcess listener(std::vector<std::string> specs) {
  specs.insert(specs.begin(), "listen");
  return ChildProcess(peerPath(), specs);
}

// Runs a command line to its end; its exit status.
int run(const std::string& command, std::string* output = nullptr) {
  ChildProcess::Options options;
  options.mergeStderr = true;
  ChildProcess p("/bin/sh", {"-c", command}, options);
  std::string out = p.readAll(10s);
  if (output) *output = out;
  return p.wait(10s).value_or(-1);
}

std::string dbusSend(const std::string& interface, const std::string& args) {
  return "dbus-send --session --type=signal /platform/notifications " + interface + ".Posted " +
         args;
}

std::string gotLine(const bus::Message& m) {
  return "got " + bustest::messageText(m);
}

bus::Message darwin(const std::string& name) {
  return {bus::Kind::Darwin, name, "", {}};
}

class BusProcesses : public ::testing::Test {
 protected:
  testsupport::PrivateBus bus_;
};

TEST_F(BusProcesses, ExchangeEveryPropertyListTypeExactly) {
  auto receiver = listener({"N:exchange"});
  ASSERT_EQ(receiver.readLine(10s), "ready");
  // The sender posts and returns from main at once: what it posted must
  // still leave the process.
  ChildProcess sender(peerPath(), {"post-samples", "exchange"});
  EXPECT_EQ(sender.wait(10s), 0);
  for (const auto& sent : bustest::sampleMessages("exchange")) {
    SCOPED_TRACE(bustest::messageText(sent));
    EXPECT_EQ(receiver.readLine(10s), gotLine(sent));
  }
  receiver.writeLine("quit");
  EXPECT_EQ(receiver.wait(10s), 0);
}

TEST_F(BusProcesses, DeliverMoreThanTheSocketHoldsInOrder) {
  // 40 messages of 256 KiB, far more than a socket buffer holds, arrive
  // whole and in order, whether the sender stays or returns from main at once.
  struct Case {
    const char* name;
    std::vector<std::string> senderArgs;
  };
  const Case kCases[] = {
      {"sender stays", {"post-large", "large", "40", "262144", "stay"}},
      {"sender exits at once", {"post-large", "large", "40", "262144"}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    ChildProcess receiver(peerPath(), {"count", "large", "40", "262144"});
    ASSERT_EQ(receiver.readLine(10s), "ready");
    ChildProcess sender(peerPath(), row.senderArgs);
    EXPECT_EQ(receiver.readLine(20s), "received 40 in order");
    sender.writeLine("quit");
    EXPECT_EQ(sender.wait(20s), 0);
    receiver.writeLine("quit");
    EXPECT_EQ(receiver.wait(10s), 0);
  }
}

TEST_F(BusProcesses, HearDarwinNotificationsFromDbusSend) {
  auto receiver = listener({"D:se.quillstone.ondeck/skipNext/com.example.app", "D:*"});
  ASSERT_EQ(receiver.readLine(10s), "ready");
  ASSERT_EQ(run(dbusSend("platform.DarwinNotification",
                         "string:se.quillstone.ondeck/skipNext/com.example.app")),
            0);
  // Both subscriptions see it: the named one and the one for every name.
  EXPECT_EQ(receiver.readLine(10s),
            gotLine(darwin("se.quillstone.ondeck/skipNext/com.example.app")));
  EXPECT_EQ(receiver.readLine(10s),
            gotLine(darwin("se.quillstone.ondeck/skipNext/com.example.app")));
  ASSERT_EQ(run(dbusSend("platform.DarwinNotification", "string:other")), 0);
  EXPECT_EQ(receiver.readLine(10s), gotLine(darwin("other")));
  receiver.writeLine("quit");
  EXPECT_EQ(receiver.wait(10s), 0);
}

TEST_F(BusProcesses, DropMalformedSignalsAndGoOn) {
  auto receiver = listener({"N:*", "D:*"});
  ASSERT_EQ(receiver.readLine(10s), "ready");
  struct Case {
    const char* name;     // what is wrong with it
    std::string command;  // sends it
  };
  const Case kCases[] = {
      {"Darwin with an integer", dbusSend("platform.DarwinNotification", "int32:5")},
      {"Darwin with two strings", dbusSend("platform.DarwinNotification", "string:a string:b")},
      {"Darwin without arguments", dbusSend("platform.DarwinNotification", "")},
      {"distributed without a user info",
       dbusSend("platform.DistributedNotification", "string:bad string:")},
      {"distributed with a string dictionary",
       dbusSend("platform.DistributedNotification", "string:bad string: dict:string:string:k,v")},
      {"distributed with a variant for a user info",
       dbusSend("platform.DistributedNotification", "string:bad string: variant:int32:1")},
      {"an int32 value", peerPath() + " raw int32-value bad"},
      {"a string array value", peerPath() + " raw string-array-value bad"},
      {"a struct value", peerPath() + " raw struct-value bad"},
      {"a bad value inside an array", peerPath() + " raw bad-in-array bad"},
      {"a string dictionary from sd-bus", peerPath() + " raw string-dict bad"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    std::string out;
    ASSERT_EQ(run(row.command, &out), 0) << out;
    // A good one after each bad one arrives, and it is the next line.
    std::string check = std::string("check.") + std::to_string(&row - kCases);
    ASSERT_EQ(run(dbusSend("platform.DarwinNotification", "string:" + check)), 0);
    EXPECT_EQ(receiver.readLine(10s), gotLine(darwin(check)));
  }
  receiver.writeLine("quit");
  EXPECT_EQ(receiver.wait(10s), 0);
}

// The match rules the daemon holds for every connection, as text, or
// nullopt if this daemon has no statistics interface.
std::optional<std::string> daemonMatchRules() {
  std::string out;
  int status =
      run("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
          "org.freedesktop.DBus.Debug.Stats.GetAllMatchRules",
          &out);
  if (status != 0) return std::nullopt;
  return out;
}

TEST_F(BusProcesses, KeepOneMatchRulePerNameWhileItHasSubscribers) {
  if (!daemonMatchRules()) GTEST_SKIP() << "this dbus-daemon cannot list match rules";
  const std::string rule =
      "type='signal',interface='platform.DistributedNotification',member='Posted',arg0='"
      "watched.name'";
  auto count = [&] {
    std::string rules = daemonMatchRules().value_or("");
    size_t n = 0;
    for (size_t at = rules.find(rule); at != std::string::npos; at = rules.find(rule, at + 1)) ++n;
    return n;
  };
  // Two subscribers of one name share one rule; it goes with the last.
  auto peer = listener({"N:watched.name", "N:watched.name"});
  ASSERT_EQ(peer.readLine(10s), "ready");
  EXPECT_EQ(count(), 1u);
  peer.writeLine("unsub 0");
  ASSERT_EQ(peer.readLine(10s), "unsubscribed");
  EXPECT_EQ(count(), 1u);
  peer.writeLine("unsub 1");
  ASSERT_EQ(peer.readLine(10s), "unsubscribed");
  EXPECT_EQ(count(), 0u);
  peer.writeLine("sub N:watched.name");
  ASSERT_EQ(peer.readLine(10s), "subscribed 2");
  EXPECT_EQ(count(), 1u);
  peer.writeLine("quit");
  EXPECT_EQ(peer.wait(10s), 0);
}

TEST_F(BusProcesses, EndCleanlyWhenExitIsCalledFromAHandler) {
  ChildProcess peer(peerPath(), {"exit-in-handler", "exit.now"});
  ASSERT_EQ(peer.readLine(10s), "ready");
  ASSERT_EQ(run(dbusSend("platform.DarwinNotification", "string:exit.now")), 0);
  EXPECT_EQ(peer.wait(10s), 3);
}

TEST_F(BusProcesses, EndEvenWhileAHandlerNeverReturns) {
  ChildProcess peer(peerPath(), {"stuck-at-exit", "stuck.now"});
  ASSERT_EQ(peer.readLine(10s), "ready");
  ASSERT_EQ(run(dbusSend("platform.DarwinNotification", "string:stuck.now")), 0);
  ASSERT_EQ(peer.readLine(10s), "stuck");
  peer.writeLine("quit");
  EXPECT_EQ(peer.wait(10s), 0) << "exit hung on the running handler";
}

TEST_F(BusProcesses, GoOnWithoutDeliveryWhenTheBusGoesAway) {
  auto peer = listener({"D:x"});
  ASSERT_EQ(peer.readLine(10s), "ready");
  kill(bus_.pid(), SIGKILL);
  peer.writeLine("sub D:y");  // subscribing and settling on a dead bus must not hang
  EXPECT_EQ(peer.readLine(20s), "subscribed 1");
  peer.writeLine("quit");
  EXPECT_EQ(peer.wait(10s), 0);
}

TEST(ABusPeer, GoesOnWhenTheBusCannotBeReached) {
  ChildProcess::Options options;
  options.env = {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus/socket"};
  options.mergeStderr = true;
  ChildProcess peer(peerPath(), {"listen", "D:x"}, options);
  std::vector<std::string> lines;
  // The peer gives up settling after its deadline, then is ready anyway.
  ASSERT_TRUE(peer.waitForLine("ready", 20s, &lines));
  size_t reports = 0;
  for (const auto& l : lines) reports += l.find("cannot reach the bus") != std::string::npos;
  EXPECT_EQ(reports, 1u) << "the failure is reported once";
  peer.writeLine("quit");
  EXPECT_EQ(peer.wait(10s), 0);
}

}  // namespace
