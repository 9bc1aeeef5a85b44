/*
 * Runs notifications between this process and notify-peer children over the test's bus.
 * Distributed notifications go both ways with the shared sample user info, Darwin notifications go
 * to a peer that handles and then cancels them, and raising observers must not stop later
 * deliveries. The listening side always has to be ready before anything is posted: either settle()
 * succeeds here or the peer prints "ready". After that the tests follow the peer by the lines it
 * prints and by its exit status.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "notifications/NSDistributedNotificationCenter.h"
#include "notify/notify.h"
#include "tests/integration/notify/sample_user_info.h"
#include "tests/integration/notify/settle.h"
#include "tests/support/bus_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/dbus_send.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;

namespace {

auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

constexpr auto kDeadline = 10s;

std::string peer() {
  return testsupport::programPath("notify-peer");
}

// The process id keeps parallel runs apart and the counter keeps calls apart: with pid 4242, a
// first call for "darwin" gives "test.processes.darwin.4242.0" and a following one for "fence"
// ends in ".1".
std::string uniqueName(const char* base) {
  static int n = 0;
  return std::string("test.processes.") + base + "." + std::to_string(getpid()) + "." +
         std::to_string(n++);
}

NSDistributedNotificationCenter* center() {
  return NSDistributedNotificationCenter::defaultCenter();
}

TEST(DistributedNotifications, CarryEveryPropertyListTypeFromAnotherProcess) {
  Ref<NSString> name = NSString::make(uniqueName("from-peer"));
  dispatch_semaphore_t arrived = dispatch_semaphore_create(0);
  Ref<NSNotification> got;
  // The block writes the local `got` by reference and then signals, so `got` may be read only
  // after the wait on `arrived` has succeeded.
  Ref<Block> b = makeBlock<void(id)>([&](id n) {
    got = ns_cast<NSNotification>(n);
    dispatch_semaphore_signal(arrived);
  });
  Ref<> token = msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel, name,
                               nil, nil, b.get());
  ASSERT_TRUE(notifytest::settle());
  ChildProcess poster(peer(), {"post-samples", name->str()});
  // Exit status 0 says that the peer posted, not that the notification came here; the semaphore
  // below waits for that.
  EXPECT_EQ(poster.wait(kDeadline), 0);
  ASSERT_EQ(dispatch_semaphore_wait(arrived, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)),
            0);
  msgSend<void>(center(), "removeObserver:"_sel, token);
  EXPECT_TRUE(notifytest::strictlyEqual(got->userInfo, notifytest::sampleUserInfo()))
      << NSDescription(got->userInfo);
  EXPECT_FALSE(ns_cast<NSMutableDictionary>(got->userInfo)) << "immutable";
  ASSERT_TRUE(ns_cast<NSString>(got->object));
  EXPECT_EQ(ns_cast<NSString>(got->object)->str(), "se.example.sender");
}

TEST(DistributedNotifications, CarryEveryPropertyListTypeToAnotherProcess) {
  std::string name = uniqueName("to-peer");
  ChildProcess checker(peer(), {"check-samples", name});
  ASSERT_EQ(checker.readLine(kDeadline), "ready");
  msgSend<void>(center(), "postNotificationName:object:userInfo:"_sel, NSString::make(name),
                "se.example.sender"_ns, notifytest::sampleUserInfo());
  EXPECT_EQ(checker.readLine(kDeadline), "equal");
  EXPECT_EQ(checker.wait(kDeadline), 0);
}

TEST(DarwinNotifications, RunAHandlerOnTheMainQueueOfAnotherProcessUntilCancelled) {
  std::string name = uniqueName("darwin");
  std::string fence = uniqueName("fence");
  ChildProcess listener(peer(), {"darwin", name, fence});
  ASSERT_EQ(listener.readLine(kDeadline), "ready");

  ASSERT_TRUE(testsupport::dbusSendDarwin(name));
  EXPECT_EQ(listener.readLine(kDeadline), "handled main own-token");
  ASSERT_EQ(notify_post(name.c_str()), NOTIFY_STATUS_OK) << "notify_post reaches it too";
  EXPECT_EQ(listener.readLine(kDeadline), "handled main own-token");

  ASSERT_TRUE(listener.writeLine("cancel"));
  EXPECT_EQ(listener.readLine(kDeadline), "cancelled 0");
  ASSERT_TRUE(testsupport::dbusSendDarwin(name));
  // The fence is posted after the name and both handlers print from the peer's serial main queue,
  // so a handler still registered would print its line ahead of "fence" and land in `before`.
  ASSERT_TRUE(testsupport::dbusSendDarwin(fence));
  std::vector<std::string> before;
  ASSERT_TRUE(listener.waitForLine("fence", kDeadline, &before));
  EXPECT_TRUE(before.empty()) << "after cancel the handler did not run: " << before.front();

  ASSERT_TRUE(listener.writeLine("quit"));
  EXPECT_EQ(listener.wait(kDeadline), 0);
}

TEST(DistributedNotifications, AnObserverThatRaisesLeavesTheProcessDelivering) {
  std::string name = uniqueName("raise");
  // The raises are looked for on standard error while "got" comes on standard output; merging them
  // lets one reader see both.
  ChildProcess peerProcess(peer(), {"raising", name}, {.mergeStderr = true});
  ASSERT_TRUE(peerProcess.waitForLine("ready", kDeadline));
  // The second post shows that delivery goes on after the observers have raised once.
  for (int i = 0; i < 2; ++i) {
    msgSend<void>(center(), "postNotificationName:object:userInfo:"_sel, NSString::make(name), nil,
                  nil);
  }
  std::vector<std::string> reports;
  // The peer prints "got" after its raising operation queue has drained, so that queue's report is
  // not still pending when the line arrives.
  ASSERT_TRUE(peerProcess.waitForLine("got 1", kDeadline, &reports));
  ASSERT_TRUE(peerProcess.waitForLine("got 2", kDeadline, &reports));
  std::string all;
  for (const auto& line : reports) all += line + "\n";
  for (const char* where : {"raised on the delivery thread", "raised on an operation queue",
                            "raised by a selector observer"}) {
    EXPECT_NE(all.find(where), std::string::npos) << "reported on standard error: " << where << "\n"
                                                  << all;
  }
  ASSERT_TRUE(peerProcess.writeLine("quit"));
  EXPECT_EQ(peerProcess.wait(kDeadline), 0) << "the process survived";
}

}  // namespace
