/*
 * Registers C callbacks with the Darwin notify center, posts by name and checks what comes back on
 * the main queue. Callbacks append to the shared list gCalls, which the fixture empties before
 * each test. Delivery is asynchronous, so a test posts, waits on mainQueueFence and only then
 * reads the list. Some tests also register through notify_register_dispatch or read the router's
 * subscription count, to see that the center and the notify functions share their names and that
 * refused registrations add nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fence.h"
#include "notify/cf_notification_center.h"
#include "notify/name_router.h"
#include "notify/notify.h"

using notify_test::mainQueueFence;
using notify_test::uniqueName;

namespace {

// What one callback saw.
struct Call {
  void* observer;
  std::string name;
  const void* object;
  const void* userInfo;
  bool onMain;
};
// Filled by record and read by the tests after a fence. It has no lock, so callbacks that write to
// it must stay on the main queue.
std::vector<Call> gCalls;

void record(CFNotificationCenterRef center, void* observer, CFStringRef name, const void* object,
            CFDictionaryRef userInfo) {
  EXPECT_EQ(center, CFNotificationCenterGetDarwinNotifyCenter());
  // A null name is stored as the text "(null)", so a wrong delivery shows up as a failed
  // comparison rather than a null dereference.
  gCalls.push_back(
      {observer, name ? name->str() : "(null)", object, userInfo, dispatch_is_main_queue()});
}

// Does the same as record but has a different address, which gives the removal test a second,
// distinct callback.
void recordOther(CFNotificationCenterRef c, void* o, CFStringRef n, const void* ob,
                 CFDictionaryRef u) {
  record(c, o, n, ob, u);
}

class DarwinCenter : public ::testing::Test {
 protected:
  void SetUp() override { gCalls.clear(); }
  CFNotificationCenterRef center = CFNotificationCenterGetDarwinNotifyCenter();
  int observerA = 0;  // addresses used as observer keys
  int observerB = 0;
};

TEST_F(DarwinCenter, IsOneCenterPerProcess) {
  EXPECT_EQ(CFNotificationCenterGetDarwinNotifyCenter(), center);
  EXPECT_NE(center, nullptr);
}

TEST_F(DarwinCenter, CallbacksRunOnTheMainQueueWithNameAndObserverOnly) {
  Ref<NSString> name = NSString::make(uniqueName("cf"));
  Ref<NSDictionary> info = NSDictionary::of({{"k"_ns, "v"_ns}});
  // The object given here is also the one posted, so a filter on it would still let the call
  // through. The null object checked below therefore shows that it was dropped on the way.
  CFNotificationCenterAddObserver(center, &observerA, record, name.get(), &observerB,
                                  CFNotificationSuspensionBehaviorDeliverImmediately);
  CFNotificationCenterPostNotification(center, name.get(), &observerB, info.get(), true);
  ASSERT_TRUE(mainQueueFence());
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].observer, &observerA);
  EXPECT_EQ(gCalls[0].name, name->str());
  EXPECT_EQ(gCalls[0].object, nullptr) << "object and user info do not travel";
  EXPECT_EQ(gCalls[0].userInfo, nullptr);
  EXPECT_TRUE(gCalls[0].onMain);
  CFNotificationCenterRemoveEveryObserver(center, &observerA);
}

TEST_F(DarwinCenter, SharesItsNamesWithNotify) {
  Ref<NSString> name = NSString::make(uniqueName("shared"));
  CFNotificationCenterAddObserver(center, &observerA, record, name.get(), nullptr,
                                  CFNotificationSuspensionBehaviorCoalesce);
  int token;
  int notifyRuns = 0;
  notify_register_dispatch(name->c_str(), &token, dispatch_get_main_queue(),
                           std::function<void(int)>([&](int) { ++notifyRuns; }));
  notify_post(name->c_str());
  ASSERT_TRUE(mainQueueFence());  // the handler has run: the next post is not coalesced into it
  CFNotificationCenterPostNotification(center, name.get(), nullptr, nullptr, false);
  ASSERT_TRUE(mainQueueFence());
  EXPECT_EQ(gCalls.size(), 2u) << "the callback saw the notify post and the CF post";
  EXPECT_EQ(notifyRuns, 2) << "the handler saw both too";
  notify_cancel(token);
  CFNotificationCenterRemoveEveryObserver(center, &observerA);
}

TEST_F(DarwinCenter, RemovalTakesEveryMatchingEntry) {
  struct Case {
    const char* name;
    bool byName;        // remove with the first name (true) or with a null name
    bool nullObserver;  // remove with a null observer
    size_t callsLeft;   // calls for one post of each name afterwards
  };
  // Observer A has three entries: two for the first name and one for the second. Removing by the
  // first name takes both of its entries and leaves 1 call, a null name takes all three and leaves
  // 0, and a null observer matches nothing, so 2 + 1 = 3 calls remain.
  const Case kCases[] = {
      {"by name leaves the other name", true, false, 1},
      {"a null name removes every name", false, false, 0},
      {"a null observer removes nothing", false, true, 3},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    gCalls.clear();
    Ref<NSString> first = NSString::make(uniqueName("first"));
    Ref<NSString> second = NSString::make(uniqueName("second"));
    // Two entries for the first name (added twice), one for the second.
    CFNotificationCenterAddObserver(center, &observerA, record, first.get(), nullptr,
                                    CFNotificationSuspensionBehaviorDrop);
    CFNotificationCenterAddObserver(center, &observerA, record, first.get(), nullptr,
                                    CFNotificationSuspensionBehaviorDrop);
    // A different callback under the second name: the removal call is given no callback, so this
    // entry must go or stay by observer and name alone.
    CFNotificationCenterAddObserver(center, &observerA, recordOther, second.get(), nullptr,
                                    CFNotificationSuspensionBehaviorDrop);
    CFNotificationCenterAddObserver(center, &observerB, record, second.get(), nullptr,
                                    CFNotificationSuspensionBehaviorDrop);
    CFNotificationCenterRemoveObserver(center, row.nullObserver ? nullptr : &observerA,
                                       row.byName ? first.get() : nullptr, nullptr);
    CFNotificationCenterPostNotification(center, first.get(), nullptr, nullptr, false);
    CFNotificationCenterPostNotification(center, second.get(), nullptr, nullptr, false);
    ASSERT_TRUE(mainQueueFence());
    size_t callsOfA = 0;
    // The comparison adds 1 for a call to observer A and 0 otherwise. What is left over belongs to
    // observer B, whose single entry for the second name must give exactly 1.
    for (const Call& c : gCalls) callsOfA += c.observer == &observerA;
    EXPECT_EQ(callsOfA, row.callsLeft);
    EXPECT_EQ(gCalls.size() - callsOfA, 1u) << "the other observer is untouched";
    CFNotificationCenterRemoveEveryObserver(center, &observerA);
    CFNotificationCenterRemoveEveryObserver(center, &observerB);
  }
}

TEST_F(DarwinCenter, ARemovedCallbackDoesNotRunEvenIfAlreadyQueued) {
  Ref<NSString> name = NSString::make(uniqueName("queued"));
  CFNotificationCenterAddObserver(center, &observerA, record, name.get(), nullptr,
                                  CFNotificationSuspensionBehaviorHold);
  // A second observer on another queue tells us the delivery has happened.
  dispatch_semaphore_t delivered = dispatch_semaphore_create(0);
  int token;
  notify_register_dispatch(
      name->c_str(), &token, dispatch_get_global_queue(0, 0),
      std::function<void(int)>([&](int) { dispatch_semaphore_signal(delivered); }));
  CFNotificationCenterPostNotification(center, name.get(), nullptr, nullptr, false);
  ASSERT_EQ(dispatch_semaphore_wait(delivered, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)),
            0);
  // The removal falls between the delivery and the fence that waits for the main queue, so a
  // callback already waiting there must be dropped when its turn comes.
  CFNotificationCenterRemoveObserver(center, &observerA, name.get(), nullptr);
  ASSERT_TRUE(mainQueueFence());
  EXPECT_TRUE(gCalls.empty());
  notify_cancel(token);
}

TEST_F(DarwinCenter, ANullNameOrCallbackAddsNothing) {
  auto& router = notifications::NameRouter::darwin();
  // The count is compared with its earlier value, not with zero, so subscriptions that exist
  // already do not matter.
  const size_t before = router.subscriptionCount();
  CFNotificationCenterAddObserver(center, &observerA, record, nullptr, nullptr,
                                  CFNotificationSuspensionBehaviorDeliverImmediately);
  CFNotificationCenterAddObserver(center, &observerA, nullptr, CFSTR("test.no.callback"), nullptr,
                                  CFNotificationSuspensionBehaviorDeliverImmediately);
  EXPECT_EQ(router.subscriptionCount(), before);
  CFNotificationCenterPostNotification(center, nullptr, nullptr, nullptr, false);  // no crash
  ASSERT_TRUE(mainQueueFence());
  EXPECT_TRUE(gCalls.empty());
}

}  // namespace
