/*
 * Checks the queues' promises on order, overlap, lifetime, timing and thread use by running small
 * items that record what they saw. Most tests share one pattern: items write to locals captured by
 * reference, a semaphore tells the test thread that they are done, and only then are the results
 * read. That wait is what keeps the locals alive and makes plain variables readable without a
 * lock. Waits carry a deadline, so lost work fails a test instead of hanging it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/dispatch.h"
#include "support/process/process_status.h"

using namespace std::chrono_literals;

namespace {

// Generous on purpose: it is used up only when something has gone wrong, so a slow machine does
// not fail the tests.
constexpr auto kDeadline = 10s;

// Turns a duration into a point in time, counted in nanoseconds from the moment of this call. The
// result must therefore be made afresh for each wait and not kept for a later one.
dispatch_time_t inTime(std::chrono::nanoseconds d) {
  return dispatch_time(DISPATCH_TIME_NOW, d.count());
}

TEST(Queues, SerialQueuesRunOneItemAtATimeInOrder) {
  struct Case {
    const char* name;
    int submitters;  // threads submitting at once
    int items;       // items per submitter
  };
  const Case kCases[] = {
      {"one submitter", 1, 500},
      {"eight submitters", 8, 200},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    dispatch_queue_t q = dispatch_queue_create("serial", DISPATCH_QUEUE_SERIAL);
    // Counts the items running at this moment. fetch_add answers the value before the addition, so
    // anything but 0 means that another item was already inside.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // The vectors need no lock as long as the queue is serial. Each is sized up front, so that
    // seen[t] exists before any item runs.
    std::vector<std::vector<int>> seen(row.submitters);  // only touched by the queue
    dispatch_semaphore_t done = dispatch_semaphore_create(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < row.submitters; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < row.items; ++i) {
          dispatch_async(q, [&, t, i] {
            if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
            seen[t].push_back(i);
            inside.fetch_sub(1);
          });
        }
      });
    }
    for (auto& t : threads) t.join();
    // Submitted after the joins, so it stands behind all the other items, 1600 of them in the
    // second row. On a serial queue its signal means that they have all run.
    dispatch_async(q, [&] { dispatch_semaphore_signal(done); });
    ASSERT_EQ(dispatch_semaphore_wait(done, inTime(kDeadline)), 0);
    EXPECT_EQ(overlaps.load(), 0);
    for (int t = 0; t < row.submitters; ++t) {
      ASSERT_EQ(static_cast<int>(seen[t].size()), row.items);
      // Only the order within one submitter is fixed. Items of different submitters may interleave
      // in any way, which is why each has its own list.
      for (int i = 0; i < row.items; ++i) ASSERT_EQ(seen[t][i], i) << "submitter " << t;
    }
  }
}

TEST(Queues, ConcurrentQueuesRunItemsAtTheSameTime) {
  // Two items that each wait for the other finish only if they run at once.
  struct Case {
    const char* name;
    dispatch_queue_t queue;
  };
  const Case kCases[] = {
      {"global", dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0)},
      {"created concurrent", dispatch_queue_create("c", DISPATCH_QUEUE_CONCURRENT)},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    dispatch_semaphore_t a = dispatch_semaphore_create(0);
    dispatch_semaphore_t b = dispatch_semaphore_create(0);
    dispatch_semaphore_t done = dispatch_semaphore_create(0);
    // Run one after the other, the first item would time out waiting for b, and the second would
    // find a already signalled, leaving this at 1 instead of 2.
    std::atomic<int> met{0};
    dispatch_async(row.queue, [&] {
      dispatch_semaphore_signal(a);
      if (dispatch_semaphore_wait(b, inTime(kDeadline)) == 0) met.fetch_add(1);
      dispatch_semaphore_signal(done);
    });
    dispatch_async(row.queue, [&] {
      dispatch_semaphore_signal(b);
      if (dispatch_semaphore_wait(a, inTime(kDeadline)) == 0) met.fetch_add(1);
      dispatch_semaphore_signal(done);
    });
    // One wait for each item: both use the semaphores of this round, which must outlive them.
    ASSERT_EQ(dispatch_semaphore_wait(done, inTime(kDeadline)), 0);
    ASSERT_EQ(dispatch_semaphore_wait(done, inTime(kDeadline)), 0);
    EXPECT_EQ(met.load(), 2);
  }
}

TEST(Queues, ItemsSeeTheLabelOfTheirQueue) {
  struct Case {
    const char* name;
    dispatch_queue_t queue;
    std::string label;  // what dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL) answers
  };
  const Case kCases[] = {
      {"serial", dispatch_queue_create("se.example.serial", DISPATCH_QUEUE_SERIAL),
       "se.example.serial"},
      {"concurrent", dispatch_queue_create("se.example.conc", DISPATCH_QUEUE_CONCURRENT),
       "se.example.conc"},
      {"unnamed", dispatch_queue_create(nullptr, DISPATCH_QUEUE_SERIAL), ""},
      {"global", dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), "global-queue"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dispatch_queue_get_label(row.queue), row.label);
    // Both start with values that no row expects, so a block that never ran cannot pass.
    std::string seen = "unset";
    bool main = true;
    dispatch_sync(row.queue, [&] {
      seen = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
      main = dispatch_is_main_queue();
    });
    EXPECT_EQ(seen, row.label);
    EXPECT_FALSE(main);
  }
  // Some of the blocks above may have run on this very thread, so this also checks that the label
  // is gone again afterwards.
  EXPECT_STREQ(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL), "")
      << "the test thread runs no queue";
}

TEST(Queues, AQueueLivesUntilItsWorkHasRun) {
  Weak<dispatch_queue_s> watch;
  dispatch_semaphore_t release = dispatch_semaphore_create(0);
  dispatch_semaphore_t ran = dispatch_semaphore_create(0);
  {
    dispatch_queue_t q = dispatch_queue_create("short-lived", DISPATCH_QUEUE_SERIAL);
    watch = Weak<dispatch_queue_s>(q);
    // Holds the serial queue until the test lets go, so that the second item is surely still
    // pending when the queue is looked at.
    dispatch_async(q, [&] { dispatch_semaphore_wait(release, inTime(kDeadline)); });
    dispatch_async(q, [&] { dispatch_semaphore_signal(ran); });
  }
  EXPECT_TRUE(watch.lock()) << "pending work keeps the queue";
  dispatch_semaphore_signal(release);
  ASSERT_EQ(dispatch_semaphore_wait(ran, inTime(kDeadline)), 0);
  // The drain drops its reference just after the last item.
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (watch.lock() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(watch.lock()) << "the queue goes once its work is done";
}

TEST(Queues, BlocksAreRetainedUntilTheyRun) {
  Weak<Block> watch;
  dispatch_semaphore_t ran = dispatch_semaphore_create(0);
  dispatch_queue_t q = dispatch_queue_create("blocks", DISPATCH_QUEUE_SERIAL);
  {
    // The semaphore is captured by value, so the block holds its own handle to it.
    Ref<Block> b = makeBlock<void()>([ran] { dispatch_semaphore_signal(ran); });
    watch = Weak<Block>(b);
    // Only a bare pointer is passed, and b goes at the end of this scope. From there on the block
    // lives only if the queue has retained it.
    dispatch_async(q, b.get());
  }
  ASSERT_EQ(dispatch_semaphore_wait(ran, inTime(kDeadline)), 0);
  // The signal comes from inside the block, while the queue still holds it. Waiting for a second
  // item on the same serial queue closes that gap.
  dispatch_sync(q, [] {});  // the first item has been let go by now
  EXPECT_FALSE(watch.lock());
}

TEST(Queues, NilQueuesAndWorkAreIgnored) {
  dispatch_async(nullptr, [] { FAIL() << "ran without a queue"; });
  // The cast picks the overload that takes a block, and the next line tries an empty function.
  // Neither may be queued, so the drain below finds nothing to run.
  dispatch_async(dispatch_get_main_queue(), static_cast<dispatch_block_t>(nullptr));
  dispatch_async(dispatch_get_main_queue(), std::function<void()>());
  dispatch_after(inTime(1ms), nullptr, [] { FAIL() << "ran without a queue"; });
  EXPECT_EQ(dispatch_main_drain(), 0u);
}

TEST(Queues, SyncReturnsAfterTheWorkRan) {
  struct Case {
    const char* name;
    dispatch_queue_t queue;
    bool onCaller;  // runs on the calling thread
  };
  const Case kCases[] = {
      {"serial", dispatch_queue_create("s", DISPATCH_QUEUE_SERIAL), false},
      {"concurrent", dispatch_queue_create("c", DISPATCH_QUEUE_CONCURRENT), true},
      {"global", dispatch_get_global_queue(0, 0), true},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::atomic<bool> ran{false};
    std::thread::id on;
    dispatch_sync(row.queue, [&] {
      // Gives a dispatch_sync that returned too early time to be caught with ran still false.
      std::this_thread::sleep_for(5ms);
      on = std::this_thread::get_id();
      ran = true;
    });
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(on == std::this_thread::get_id(), row.onCaller);
  }
}

TEST(Queues, AfterRunsNoSoonerThanAskedAndInTimeOrder) {
  dispatch_queue_t q = dispatch_queue_create("after", DISPATCH_QUEUE_SERIAL);
  std::mutex m;
  std::vector<std::string> order;
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  // Taken before the delays are computed, so the measured time cannot come out shorter than the 60
  // ms asked for.
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration lateElapsed{};
  // The longest delay is submitted first and the immediate block last, so the order of submission
  // is the reverse of the expected one.
  dispatch_after(inTime(60ms), q, [&] {
    lateElapsed = std::chrono::steady_clock::now() - start;
    std::lock_guard lock(m);
    order.push_back("late");
    dispatch_semaphore_signal(done);
  });
  dispatch_after(inTime(20ms), q, [&] {
    std::lock_guard lock(m);
    order.push_back("early");
  });
  Ref<Block> b = makeBlock<void()>([&] {
    std::lock_guard lock(m);
    order.push_back("now");
  });
  dispatch_after(DISPATCH_TIME_NOW, q, b.get());
  ASSERT_EQ(dispatch_semaphore_wait(done, inTime(kDeadline)), 0);
  EXPECT_GE(lateElapsed, 60ms);
  // The late item signals while it holds the mutex, so this may wait a moment for it to let go.
  std::lock_guard lock(m);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
}

TEST(Queues, AfterOnTheMainQueueWaitsForTheMainLoop) {
  bool ran = false;
  dispatch_after(inTime(5ms), dispatch_get_main_queue(), [&] { ran = true; });
  EXPECT_TRUE(dispatch_main_run_until([&] { return ran; }, kDeadline));
}

TEST(Queues, ThousandsOfQueuesShareAFewThreads) {
  // Earlier tests may have left threads running, so only the growth from here on is judged.
  const int before = process::threadCount(getpid());
  constexpr int kQueues = 3000;
  std::atomic<int> ran{0};
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  for (int i = 0; i < kQueues; ++i) {
    dispatch_queue_t q = dispatch_queue_create("one of many", DISPATCH_QUEUE_SERIAL);
    dispatch_async(q, [&] {
      // Each item gets a different count, so exactly one sees 3000 and signals, whichever runs
      // last.
      if (ran.fetch_add(1) + 1 == kQueues) dispatch_semaphore_signal(done);
    });
  }
  ASSERT_EQ(dispatch_semaphore_wait(done, inTime(kDeadline)), 0);
  // With eight cores this allows 10 threads. With two, or when the number is unknown and reported
  // as 0, it allows 6.
  const int limit = std::max(4, static_cast<int>(std::thread::hardware_concurrency())) + 2;
  EXPECT_LE(dispatch::poolThreadCount(), limit);
  EXPECT_LE(process::threadCount(getpid()) - before, limit);
}

TEST(Queues, WorkWaitingBehindBlockedPoolThreadsStillRuns) {
  // More items than the pool keeps threads, each blocked until the last one
  // runs: a pool that did not grow past blocked threads would never finish.
  const int n = std::max(4, static_cast<int>(std::thread::hardware_concurrency())) + 4;
  // With eight cores n is 12: eleven items wait at the gate and the twelfth opens it with eleven
  // signals, one for each.
  dispatch_semaphore_t gate = dispatch_semaphore_create(0);
  dispatch_semaphore_t finished = dispatch_semaphore_create(0);
  std::atomic<int> opened{0};
  for (int i = 0; i < n - 1; ++i) {
    dispatch_async(dispatch_get_global_queue(0, 0), [&] {
      if (dispatch_semaphore_wait(gate, inTime(kDeadline)) == 0) opened.fetch_add(1);
      dispatch_semaphore_signal(finished);
    });
  }
  dispatch_async(dispatch_get_global_queue(0, 0), [&] {
    for (int i = 0; i < n - 1; ++i) dispatch_semaphore_signal(gate);
    dispatch_semaphore_signal(finished);
  });
  for (int i = 0; i < n; ++i) {
    // Twice the deadline, because the items give up on the gate after one. If the opener were
    // stuck behind them, they would time out, it would then run, and the count of opened gates
    // would show the failure.
    ASSERT_EQ(dispatch_semaphore_wait(finished, inTime(2 * kDeadline)), 0) << "item " << i;
  }
  EXPECT_EQ(opened.load(), n - 1) << "the opener ran while the others were blocked";
}

}  // namespace
