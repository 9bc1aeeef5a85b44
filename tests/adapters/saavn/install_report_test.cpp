// The install report that the library posts from inside the app, as any
// process on the bus sees it: once after the adapter installed, and again
// when a receiver asks, at most once per interval however often it asks.
// The app is a later Saavn build that renamed a hooked method.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapters/report_notice.h"
#include "adapters/table.h"
#include "foundation/Foundation.h"
#include "foundation/ns_cast.h"
#include "hosts/saavn/saavn_host.h"
#include "notifications/NSDistributedNotificationCenter.h"
#include "notify/notify.h"
#include "objc/block.h"
#include "tests/adapters/support/app_process.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kBundle = saavn::kBundleIdentifier;

// Both vectors grow together under the mutex, so index i in each belongs to the same post. count()
// takes the lock itself and std::mutex is not recursive, so it must not be called by code that
// already holds it.
struct Posts {
  std::mutex mutex;
  std::vector<Ref<>> infos;           // each post's user info
  std::vector<Clock::time_point> at;  // when it arrived
  size_t count() {
    std::lock_guard lock(mutex);
    return infos.size();
  }
};
// Shared by all tests of the suite and not cleared between them, so a test compares with a count
// it took itself.
Posts gPosts;

// Gives "(none)" for a missing field or one that is no string, so a comparison fails with readable
// text instead of following a null pointer.
std::string text(id value) {
  NSString* s = ns_cast<NSString>(value);
  return s ? s->str() : "(none)";
}
id field(id dictionary, const char* key) {
  NSDictionary* d = ns_cast<NSDictionary>(dictionary);
  return d ? d->get(NSString::make(key)) : nil;
}

// n is the total since the process started, not the number of new posts: it returns at once if
// that many are already there.
bool waitForPosts(size_t n, std::chrono::milliseconds deadline = 5s) {
  return adapter_test::runMainUntil([n] { return gPosts.count() >= n; }, deadline);
}
// Lets the main queue and the bus run for that long.
void runFor(std::chrono::milliseconds span) {
  // The condition is never true, so the full span passes; the false result is expected and
  // ignored.
  adapter_test::runMainUntil([] { return false; }, span);
}

class InstallReportNotice : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    adapter_test::becomeApp(kBundle);
    // A receiver that was there before the app started.
    Ref<Block> observe = makeBlock<void(id)>([](id note) {
      std::lock_guard lock(gPosts.mutex);
      gPosts.infos.push_back(msgSend<Ref<>>(note, "userInfo"_sel));
      gPosts.at.push_back(Clock::now());
    });
    // Static, so that the observer outlives this function and keeps recording through all the
    // tests.
    static Ref<> observer = msgSend<Ref<>>(NSDistributedNotificationCenter::defaultCenter(),
                                           "addObserverForName:object:queue:usingBlock:"_sel,
                                           NSString::make(adapters::kInstallReportName),
                                           NSString::make(kBundle), nil, observe.get());
    // In this variant a hooked method has another name, which gives the report a step that could
    // not be installed.
    saavn::registerClasses(saavn::kRenamedVariant);
    adapters::runAdapterInitialisers();
  }
};

TEST_F(InstallReportNotice, IsPostedOnceAfterTheAdapterInstalled) {
  ASSERT_TRUE(waitForPosts(1));
  // Extra time after the first post, so that a second one nobody asked for would be counted. The
  // count of 1 also needs the tests that send requests to run after this one.
  runFor(300ms);
  ASSERT_EQ(gPosts.count(), 1u) << "once, without being asked";
  id info = gPosts.infos[0].get();
  EXPECT_EQ(text(field(info, "app")), kBundle);
  EXPECT_EQ(text(field(info, "name")), "Saavn");
  NSArray* steps = ns_cast<NSArray>(field(info, "steps"));
  ASSERT_NE(steps, nullptr);
  // Every step of the adapter is listed, failed ones included, so the sizes agree although one was
  // not installed.
  ASSERT_EQ(steps->items.size(), adapters::findAdapter("saavn")->steps().size());
  long notInstalled = 0;
  bool sawMissing = false, sawAccepted = false;
  for (const Ref<>& step : steps->items) {
    std::string selector = text(field(step, "selector"));
    std::string outcome = text(field(step, "outcome"));
    SCOPED_TRACE(selector);
    EXPECT_EQ(text(field(step, "class")), "PlayerVC");
    if (outcome != "installed") ++notInstalled;
    if (selector == "shuffleTapped:") {
      sawMissing = true;
      EXPECT_EQ(text(field(step, "kind")), "after");
      EXPECT_EQ(outcome, "not installed: method missing");
    } else if (selector == "refreshQueueAtCurrentSong:") {
      sawAccepted = true;
      EXPECT_EQ(outcome, "installed");
      // In Objective-C type encodings B is a C++ bool and c a signed char. Both take one byte,
      // which is why the differing signature is accepted and the step still counts as installed.
      EXPECT_EQ(text(field(step, "types")), "v@:B");
      EXPECT_EQ(text(field(step, "detail")),
                "the app's v@:c accepted: the same sizes and registers");
    } else {
      EXPECT_EQ(outcome, "installed");
    }
  }
  // The checks in the loop run only for a step that is present; without these flags a report
  // lacking either selector would pass.
  EXPECT_TRUE(sawMissing);
  EXPECT_TRUE(sawAccepted);
  EXPECT_EQ(notInstalled, 1);
  NSNumber* installed = ns_cast<NSNumber>(field(info, "installed"));
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(msgSend<long long>(installed, "longLongValue"_sel),
            static_cast<long long>(steps->items.size()) - 1);
}

TEST_F(InstallReportNotice, AFloodOfRequestsCostsOnePostPerInterval) {
  ASSERT_TRUE(waitForPosts(1));
  // Lets the interval since the last post run out, so that the first request of the flood need not
  // wait for it.
  runFor(adapters::kReportInterval + 200ms);  // the last post is an interval ago
  size_t before = gPosts.count();
  const std::string own = std::string(adapters::kReportRequestName) + "/" + kBundle;
  for (int i = 0; i < 2000; ++i) {
    // Even turns use the name that addresses every app and odd turns the one ending in this
    // bundle, a thousand each, so both share one limit.
    notify_post(i % 2 ? own.c_str() : adapters::kReportRequestName);
  }
  ASSERT_TRUE(waitForPosts(before + 1)) << "a receiver that asks is answered";
  runFor(adapters::kReportInterval * 2 + 500ms);
  // At most two: one post for the first request and one for those that came during the interval
  // after it.
  EXPECT_LE(gPosts.count(), before + 2) << "the requests are folded into one post per interval";

  // A request right after a post is answered, but an interval after it.
  runFor(adapters::kReportInterval + 200ms);
  // The count is also the index of the next post, so answered and answered + 1 below are the
  // answers to the two requests that follow.
  size_t answered = gPosts.count();
  Clock::time_point last = gPosts.at.back();
  notify_post(own.c_str());
  ASSERT_TRUE(waitForPosts(answered + 1));
  notify_post(own.c_str());
  ASSERT_TRUE(waitForPosts(answered + 2));
  std::lock_guard lock(gPosts.mutex);
  // The times are those of arrival, not of sending, so the gap can come out slightly short; hence
  // the 100 ms of slack.
  EXPECT_GE(gPosts.at[answered + 1] - gPosts.at[answered], adapters::kReportInterval - 100ms);
  EXPECT_GT(gPosts.at[answered], last);
}

TEST_F(InstallReportNotice, AnotherAppsRequestIsNotAnswered) {
  ASSERT_TRUE(waitForPosts(1));
  runFor(adapters::kReportInterval + 200ms);
  size_t before = gPosts.count();
  notify_post((std::string(adapters::kReportRequestName) + "/com.example.other").c_str());
  // Longer than one interval, so that an answer merely put off by the limit would show up as well.
  runFor(adapters::kReportInterval + 500ms);
  EXPECT_EQ(gPosts.count(), before);
}

}  // namespace
