/*
 * Exercises counting semaphores: what wait and signal answer, how time-outs behave, how waiters on
 * other threads are released, and how long the object lives. A signal with no waiter is kept for a
 * later wait, and a wait answers zero when it took a signal or part of the initial value. Most
 * tests rest on that rule, because it makes the outcome independent of whether the signal or the
 * wait comes first. Where timing does matter, the test retries or checks just a lower bound.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dispatch/dispatch.h"

using namespace std::chrono_literals;

namespace {

// Signed, because dispatch_time takes a signed offset and the table below uses -1 as a marker.
constexpr int64_t kMs = static_cast<int64_t>(NSEC_PER_MSEC);

TEST(Semaphore, WaitAnswersZeroWhenSignalledAndNonZeroOnTimeOut) {
  struct Case {
    const char* name;
    long initial;     // value at creation
    int signals;      // signals before the waits
    int waits;        // waits made one after the other
    int64_t timeout;  // each wait's time-out in ns from now; -1 for DISPATCH_TIME_NOW
    int succeeded;    // how many waits answer zero
  };
  const Case kCases[] = {
      {"a value of one passes one wait", 1, 0, 2, -1, 1},
      {"a value of three passes three", 3, 0, 4, -1, 3},
      {"signals before waits are kept", 0, 2, 3, -1, 2},
      {"nothing to take times out at once", 0, 0, 1, -1, 0},
      {"nothing to take times out after a while", 0, 0, 1, 20 * kMs, 0},
      {"a short time-out with a value passes", 1, 0, 1, 20 * kMs, 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    dispatch_semaphore_t s = dispatch_semaphore_create(row.initial);
    ASSERT_TRUE(s);
    for (int i = 0; i < row.signals; ++i) EXPECT_EQ(dispatch_semaphore_signal(s), 0) << "no waiter";
    int ok = 0;
    // Waits run one after the other on this thread, each taking one from the value if it can. With
    // 2 signals and 3 waits, the first two answer zero and the third finds nothing.
    for (int i = 0; i < row.waits; ++i) {
      dispatch_time_t t =
          row.timeout < 0 ? DISPATCH_TIME_NOW : dispatch_time(DISPATCH_TIME_NOW, row.timeout);
      long r = dispatch_semaphore_wait(s, t);
      if (r == 0) ++ok;
    }
    EXPECT_EQ(ok, row.succeeded);
  }
}

TEST(Semaphore, ATimedOutWaitTakesNothingFromALaterSignal) {
  dispatch_semaphore_t s = dispatch_semaphore_create(0);
  // The wait that gives up must withdraw completely. If it stayed counted as a waiter, the next
  // signal could go to it and the second wait would fail.
  EXPECT_NE(dispatch_semaphore_wait(s, dispatch_time(DISPATCH_TIME_NOW, 5 * kMs)), 0);
  dispatch_semaphore_signal(s);
  EXPECT_EQ(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0);
  // One signal passes one wait, so nothing is left by now.
  EXPECT_NE(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0);
}

TEST(Semaphore, TheTimeOutIsHonoured) {
  dispatch_semaphore_t s = dispatch_semaphore_create(0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(dispatch_semaphore_wait(s, dispatch_time(DISPATCH_TIME_NOW, 30 * kMs)), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(Semaphore, AForeverWaitReturnsZeroOnceSignalledFromAnotherThread) {
  dispatch_semaphore_t s = dispatch_semaphore_create(0);
  // Starts at -1, which signal isn't expected to answer. Zero and above both pass at the end,
  // since the waiter may or may not be asleep when the signal comes.
  std::atomic<long> woke{-1};
  std::thread signaller([&] {
    // Signal only once the main thread is surely waiting or about to.
    std::this_thread::sleep_for(10ms);
    woke = dispatch_semaphore_signal(s);
  });
  EXPECT_EQ(dispatch_semaphore_wait(s, DISPATCH_TIME_FOREVER), 0);
  signaller.join();
  EXPECT_GE(woke.load(), 0);
}

TEST(Semaphore, SignalReportsWhetherItWokeAWaiter) {
  // A waiter may not be asleep yet when the signal comes (then the signal is
  // kept and answers zero); try again, giving it longer each time.
  long woke = 0;
  // The pause before the signal grows from 1 ms to at most 50 ms, and the loop ends at the first
  // signal that reports a woken waiter.
  for (int attempt = 1; attempt <= 50 && woke == 0; ++attempt) {
    dispatch_semaphore_t s = dispatch_semaphore_create(0);
    // Shows that the thread is running, not that it is already waiting; the sleep below covers
    // that gap.
    std::atomic<bool> started{false};
    std::atomic<long> waited{-1};
    std::thread waiter([&] {
      started = true;
      waited = dispatch_semaphore_wait(s, DISPATCH_TIME_FOREVER);
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt));
    woke = dispatch_semaphore_signal(s);
    // The join can't hang on an early signal, because a kept signal passes the wait as well. It
    // also ends the waiter before s goes out of scope.
    waiter.join();
    EXPECT_EQ(waited.load(), 0) << "the waiter got the signal either way";
  }
  EXPECT_NE(woke, 0);
}

TEST(Semaphore, EachSignalReleasesOneOfManyWaiters) {
  dispatch_semaphore_t s = dispatch_semaphore_create(0);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 8; ++i) {
    waiters.emplace_back([&] {
      if (dispatch_semaphore_wait(s, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)) == 0) {
        through.fetch_add(1);
      }
    });
  }
  // Some signals may come before their waiters have started. Those are kept, so all 8 still get
  // through, and the final wait shows that none is left over.
  for (int i = 0; i < 8; ++i) dispatch_semaphore_signal(s);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(through.load(), 8);
  EXPECT_NE(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0) << "no signal was counted twice";
}

TEST(Semaphore, ANegativeValueGivesNil) {
  // A negative start value gives no object, while zero is valid and makes the first wait depend on
  // a signal.
  EXPECT_FALSE(dispatch_semaphore_create(-1));
  EXPECT_TRUE(dispatch_semaphore_create(0));
}

TEST(Semaphore, IsARuntimeObjectKeptByItsReferences) {
  Weak<dispatch_semaphore_s> watch;
  {
    dispatch_semaphore_t s = dispatch_semaphore_create(0);
    watch = Weak<dispatch_semaphore_s>(s);
    // A second strong reference. Clearing s must leave the object alive through this one, and it
    // goes when the scope ends.
    dispatch_semaphore_t other = s;
    s = nil;
    EXPECT_TRUE(watch.lock());
    EXPECT_STREQ(class_getName(object_getClass(reinterpret_cast<id>(other.get()))),
                 "OS_dispatch_semaphore");
  }
  EXPECT_FALSE(watch.lock());
}

}  // namespace
