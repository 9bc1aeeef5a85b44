/*
 * Exercises the main queue: the order of its items, what an item sees while it runs, how much one
 * drain takes on, and the loops that drain until a condition, a deadline or a stop. Submitted work
 * waits in one shared queue until a thread calls dispatch_main_drain, dispatch_main_run_until or
 * dispatch_main, and then runs on that thread. That is why several tests record results in plain
 * locals, while those that share data between threads use atomics. As the tests share the queue,
 * the fixture empties it after each one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/dispatch.h"

using namespace std::chrono_literals;

namespace {

// An upper bound for waits that should succeed. The loops return as soon as their condition holds,
// so a passing run doesn't spend this time.
constexpr auto kDeadline = 10s;

// Leaves the main queue empty for the next test.
class MainQueue : public ::testing::Test {
 protected:
  // A drain leaves work queued by its own items for the next drain, so one call may not be enough.
  // The loop ends when a drain reports that it ran nothing; an item that kept queueing itself
  // would hang it.
  void TearDown() override {
    while (dispatch_main_drain() > 0) {
    }
  }
};

TEST_F(MainQueue, RunsItemsInTheOrderTheyWereSubmitted) {
  struct Case {
    const char* name;
    int items;      // how many items to submit
    bool asBlocks;  // blocks (true) or C++ callables (false)
    int threads;    // submitters, one after the other (0: the test thread)
  };
  const Case kCases[] = {
      {"one block", 1, true, 0},
      {"many blocks", 200, true, 0},
      {"many callables", 200, false, 0},
      {"from other threads, one after the other", 50, false, 4},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::vector<int> seen;
    // Takes i by value because the item runs later, when the submitter's counter has moved on. In
    // the block form the local reference ends with this call, so the queue must keep the block
    // alive itself.
    auto submit = [&](int i) {
      if (row.asBlocks) {
        Ref<Block> b = makeBlock<void()>([&seen, i] { seen.push_back(i); });
        dispatch_async(dispatch_get_main_queue(), b.get());
      } else {
        dispatch_async(dispatch_get_main_queue(), [&seen, i] { seen.push_back(i); });
      }
    };
    int next = 0;
    if (row.threads == 0) {
      for (; next < row.items; ++next) submit(next);
    } else {
      for (int t = 0; t < row.threads; ++t) {
        // Joined before the next thread starts, so next needs no lock and the submission order is
        // fixed: 4 threads of 50 items submit 0 to 199 in sequence.
        std::thread([&] {
          for (int k = 0; k < row.items; ++k) submit(next++);
        }).join();
      }
    }
    EXPECT_TRUE(seen.empty()) << "nothing runs until the main loop drains";
    int total = next;
    ASSERT_TRUE(
        dispatch_main_run_until([&] { return static_cast<int>(seen.size()) == total; }, kDeadline));
    std::vector<int> expected(total);
    for (int i = 0; i < total; ++i) expected[i] = i;
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(MainQueue, ItemsRunOnTheDrainingThreadAsTheMainQueue) {
  std::thread::id ranOn;
  bool wasMain = false;
  std::string label;
  dispatch_async(dispatch_get_main_queue(), [&] {
    ranOn = std::this_thread::get_id();
    wasMain = dispatch_is_main_queue();
    label = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
  });
  EXPECT_EQ(dispatch_main_drain(), 1u);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(wasMain);
  EXPECT_EQ(label, "main-thread");
  EXPECT_FALSE(dispatch_is_main_queue()) << "outside an item the thread is not on the queue";
}

TEST_F(MainQueue, DrainRunsOnlyWhatWasQueuedWhenItStarted) {
  // An item that queues itself again runs once per drain, so a drain ends.
  int runs = 0;
  bool keepGoing = true;
  // Declared before it is assigned so that the lambda can refer to itself by name.
  std::function<void()> again;
  again = [&] {
    ++runs;
    if (keepGoing) dispatch_async(dispatch_get_main_queue(), again);
  };
  dispatch_async(dispatch_get_main_queue(), again);
  // The item queued during this drain must stay behind. The four drains in this test return 1, 1,
  // 1 and 0, which leaves runs at 3.
  EXPECT_EQ(dispatch_main_drain(), 1u);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(dispatch_main_drain(), 1u);
  EXPECT_EQ(runs, 2);
  // Cleared before the third drain, so that run doesn't queue a successor and the fourth drain
  // finds nothing.
  keepGoing = false;
  EXPECT_EQ(dispatch_main_drain(), 1u);
  EXPECT_EQ(dispatch_main_drain(), 0u);
  EXPECT_EQ(runs, 3);
}

TEST_F(MainQueue, RunUntilGivesUpAtItsDeadline) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(dispatch_main_run_until([] { return false; }, 30ms));
  // Checks just the lower bound; a busy machine may overshoot by any amount.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST_F(MainQueue, RunUntilSeesAConditionSetByAnotherThread) {
  std::atomic<bool> flag{false};
  // Sets the flag without queueing an item, so the loop has to notice the change with no work
  // arriving to wake it.
  std::thread setter([&] { flag = true; });
  EXPECT_TRUE(dispatch_main_run_until([&] { return flag.load(); }, kDeadline));
  setter.join();
}

TEST_F(MainQueue, WorkQueuedFromOtherThreadsWakesTheLoop) {
  std::atomic<int> done{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        // The posters are joined after the loop, so these submissions race with it. The loop ends
        // at 4 x 25 = 100 items.
        dispatch_async(dispatch_get_main_queue(), [&] { done.fetch_add(1); });
      }
    });
  }
  EXPECT_TRUE(dispatch_main_run_until([&] { return done.load() == 100; }, kDeadline));
  for (auto& p : posters) p.join();
}

TEST_F(MainQueue, AnItemMayRunANestedLoop) {
  std::vector<std::string> order;
  dispatch_async(dispatch_get_main_queue(), [&] {
    order.push_back("outer begins");
    dispatch_async(dispatch_get_main_queue(), [&] { order.push_back("inner"); });
    // Runs the loop again from inside an item. The inner item must run here, between the two outer
    // entries; if it had to wait for the outer item to finish, order would stay at size 1 until
    // the deadline.
    dispatch_main_run_until([&] { return order.size() == 2; }, kDeadline);
    order.push_back("outer ends");
  });
  ASSERT_TRUE(dispatch_main_run_until([&] { return order.size() == 3; }, kDeadline));
  EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

TEST_F(MainQueue, OneThreadDrainsAtATime) {
  // While the test thread drains, another thread's loop waits: items never overlap.
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> ran{0};
  for (int i = 0; i < 200; ++i) {
    dispatch_async(dispatch_get_main_queue(), [&] {
      // fetch_add returns the previous count, so anything but 0 means that another item is still
      // inside. The yield that follows gives an overlap more chance to show.
      if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
      std::this_thread::yield();
      inside.fetch_sub(1);
      ran.fetch_add(1);
    });
  }
  // Both threads loop on the same condition, and either may run an item. Whichever isn't draining
  // must still return once all 200 have run.
  std::thread other([&] { dispatch_main_run_until([&] { return ran.load() == 200; }, kDeadline); });
  EXPECT_TRUE(dispatch_main_run_until([&] { return ran.load() == 200; }, kDeadline));
  other.join();
  EXPECT_EQ(overlaps.load(), 0);
}

TEST_F(MainQueue, MainReturnsWhenStopped) {
  struct Case {
    const char* name;
    bool stopFromItem;  // stop from a main-queue item (true) or another thread
  };
  const Case kCases[] = {{"from an item", true}, {"from another thread", false}};
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::atomic<int> ran{0};
    dispatch_async(dispatch_get_main_queue(), [&] { ran.fetch_add(1); });
    std::thread stopper;
    if (row.stopFromItem) {
      // Queued behind the counting item, so ran is already 1 when the stop is asked for.
      dispatch_async(dispatch_get_main_queue(), [] { dispatch_main_stop(); });
    } else {
      // Waits until the counting item has run. A stop made sooner could end dispatch_main with ran
      // still at 0.
      stopper = std::thread([&] {
        while (ran.load() == 0) std::this_thread::yield();
        dispatch_main_stop();
      });
    }
    dispatch_main();
    EXPECT_EQ(ran.load(), 1);
    if (stopper.joinable()) stopper.join();
  }
}

TEST_F(MainQueue, AStopAskedForEarlyEndsTheNextMainAtOnce) {
  // No loop is running yet, so the request must be remembered; otherwise the dispatch_main below
  // would not return.
  dispatch_main_stop();
  dispatch_main();  // returns: the stop was kept
  bool ran = false;
  dispatch_async(dispatch_get_main_queue(), [&] { ran = true; });
  // The stop was used up: a new loop runs work again.
  EXPECT_TRUE(dispatch_main_run_until([&] { return ran; }, kDeadline));
}

}  // namespace
