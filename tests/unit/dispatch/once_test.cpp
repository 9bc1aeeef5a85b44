#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dispatch/dispatch.h"

using namespace std::chrono_literals;

namespace {

// Each test has its own predicate so that repeated runs start afresh; in
// product code it is a static.

TEST(Once, RunsOnceAndLateCallersWaitForIt) {
  dispatch_once_t once = 0;
  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};
  std::atomic<int> sawUnfinished{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      dispatch_once(&once, [&] {
        runs.fetch_add(1);
        std::this_thread::sleep_for(20ms);  // others arrive while it runs
        finished = true;
      });
      if (!finished) sawUnfinished.fetch_add(1);
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(sawUnfinished.load(), 0) << "every caller returned after the work had finished";
}

TEST(Once, TakesABlock) {
  dispatch_once_t once = 0;
  int runs = 0;
  Ref<Block> b = makeBlock<void()>([&] { ++runs; });
  dispatch_once(&once, b.get());
  dispatch_once(&once, b.get());
  EXPECT_EQ(runs, 1);
}

TEST(Once, WorkThatThrowsIsTriedAgainByTheNextCaller) {
  // Not done until it completes: an exception leaves the predicate unset.
  dispatch_once_t once = 0;
  int runs = 0;
  EXPECT_THROW(dispatch_once(&once,
                             [&] {
                               ++runs;
                               throw std::runtime_error("first try fails");
                             }),
               std::runtime_error);
  dispatch_once(&once, [&] { ++runs; });
  dispatch_once(&once, [&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

}  // namespace
