/*
 * Sends Objective-C messages to NSOperationQueue and checks what its operations can observe: how
 * many run at once, in which order, on which thread, and for how long their queue lives. Each test
 * adds C++ lambdas through addBlock() and learns the outcome from locals they capture by
 * reference, so it waits for the operations before it reads those locals. Queues from newQueue()
 * are awaited with a message or a semaphore. The main queue instead needs the test thread itself
 * to run the main loop.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dispatch/dispatch.h"
#include "notifications/NSOperationQueue.h"
#include "support/process/process_status.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 10s;
// Turns a span into an absolute time counted from this call, so each wait that calls it gets the
// full span rather than a share of one common deadline.
dispatch_time_t inTime(std::chrono::nanoseconds d) {
  return dispatch_time(DISPATCH_TIME_NOW, d.count());
}

Ref<NSOperationQueue> newQueue() {
  return ref_cast<NSOperationQueue>(msgSend<Ref<>>(NSOperationQueue::cls(), "new"_sel));
}

// The block is a temporary that is let go when the statement ends, while the operation may run
// later. These tests therefore rely on the queue keeping its own hold on the block. Whatever `f`
// captures by reference must outlive the operation.
void addBlock(NSOperationQueue* q, std::function<void()> f) {
  msgSend<void>(q, "addOperationWithBlock:"_sel, makeBlock<void()>(std::move(f)).get());
}

TEST(OperationQueue, ANewQueueIsConcurrentAndRunsOffTheCallingThread) {
  Ref<NSOperationQueue> q = newQueue();
  EXPECT_EQ(msgSend<NSInteger>(q, "maxConcurrentOperationCount"_sel),
            NSOperationQueueDefaultMaxConcurrentOperationCount);
  // Two operations that wait for each other finish only if they run at once.
  dispatch_semaphore_t a = dispatch_semaphore_create(0);
  dispatch_semaphore_t b = dispatch_semaphore_create(0);
  std::atomic<int> met{0};
  std::atomic<bool> onCaller{false};
  auto caller = std::this_thread::get_id();
  addBlock(q, [&] {
    // Keeps an earlier true: the flag can be set but is not cleared again.
    onCaller = onCaller || std::this_thread::get_id() == caller;
    dispatch_semaphore_signal(a);
    // Signalling before waiting is what lets the pair meet. Run one at a time, the first would
    // time out here without counting, and the second would find its signal already given, so `met`
    // would end at 1. A count of 2 needs both running together.
    if (dispatch_semaphore_wait(b, inTime(kDeadline)) == 0) met.fetch_add(1);
  });
  addBlock(q, [&] {
    dispatch_semaphore_signal(b);
    if (dispatch_semaphore_wait(a, inTime(kDeadline)) == 0) met.fetch_add(1);
  });
  msgSend<void>(q, "waitUntilAllOperationsAreFinished"_sel);
  EXPECT_EQ(met.load(), 2);
  EXPECT_FALSE(onCaller.load());
  EXPECT_EQ(msgSend<NSUInteger>(q, "operationCount"_sel), 0u);
}

TEST(OperationQueue, AMaximumLimitsHowManyRunAtOnce) {
  struct Case {
    const char* name;
    NSInteger max;  // maxConcurrentOperationCount
    int ops;
  };
  const Case kCases[] = {{"one at a time", 1, 100}, {"two at a time", 2, 60}};
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSOperationQueue> q = newQueue();
    msgSend<void>(q, "setMaxConcurrentOperationCount:"_sel, row.max);
    EXPECT_EQ(msgSend<NSInteger>(q, "maxConcurrentOperationCount"_sel), row.max);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<int> order;
    std::mutex m;
    for (int i = 0; i < row.ops; ++i) {
      addBlock(q, [&, i] {
        int now = inside.fetch_add(1) + 1;
        // Raises `most` to `now` unless it is already that high. A failed exchange reloads `seen`,
        // so the test is repeated against the newest value: with `now` 2 and `seen` 1 it stores 2,
        // but if another operation stored 2 first, the loop ends without a write.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        {
          std::lock_guard lock(m);
          order.push_back(i);
        }
        // Stretches the time spent inside, so that an operation started beyond the limit would
        // overlap this one and be counted.
        std::this_thread::sleep_for(100us);
        inside.fetch_sub(1);
      });
    }
    msgSend<void>(q, "waitUntilAllOperationsAreFinished"_sel);
    // An upper bound alone: a run in which two operations happened not to overlap passes too.
    EXPECT_LE(most.load(), row.max);
    EXPECT_EQ(static_cast<int>(order.size()), row.ops);
    if (row.max == 1) {
      // Order is checked just for a limit of 1. With two at once, a later operation may take the
      // mutex first.
      for (int i = 0; i < row.ops; ++i) ASSERT_EQ(order[i], i) << "in the order they were added";
    }
  }
}

TEST(OperationQueue, TheMainQueueRunsOnTheMainLoop) {
  Ref<NSOperationQueue> main =
      ref_cast<NSOperationQueue>(msgSend<Ref<>>(NSOperationQueue::cls(), "mainQueue"_sel));
  EXPECT_EQ(main.get(), NSOperationQueue::mainQueue());
  EXPECT_EQ(msgSend<NSInteger>(main, "maxConcurrentOperationCount"_sel), 1);
  // Plain variables suffice here, because the block runs on this same thread, inside
  // dispatch_main_run_until().
  bool ran = false;
  bool wasMain = false;
  id current = nil;
  addBlock(main, [&] {
    ran = true;
    wasMain = dispatch_is_main_queue();
    current = msgSend<Ref<>>(NSOperationQueue::cls(), "currentQueue"_sel).get();
  });
  EXPECT_FALSE(ran) << "nothing runs until the main loop drains";
  ASSERT_TRUE(dispatch_main_run_until([&] { return ran; }, kDeadline));
  EXPECT_TRUE(wasMain);
  EXPECT_EQ(current, reinterpret_cast<id>(main.get()));
}

TEST(OperationQueue, CurrentQueueNamesTheQueueRunningTheOperation) {
  Ref<NSOperationQueue> q = newQueue();
  std::atomic<id> seen{nil};
  addBlock(q, [&] { seen = msgSend<Ref<>>(NSOperationQueue::cls(), "currentQueue"_sel).get(); });
  msgSend<void>(q, "waitUntilAllOperationsAreFinished"_sel);
  EXPECT_EQ(seen.load(), reinterpret_cast<id>(q.get()));
  // Starts as the queue rather than nil, so finding nil afterwards proves that the thread wrote
  // its answer.
  std::atomic<id> onOtherThread{reinterpret_cast<id>(q.get())};
  std::thread([&] {
    onOtherThread = msgSend<Ref<>>(NSOperationQueue::cls(), "currentQueue"_sel).get();
  }).join();
  EXPECT_EQ(onOtherThread.load(), nil) << "a thread that runs no operation has no queue";
  // The main thread (the process's first, which runs the tests) belongs to
  // the main queue even between items.
  EXPECT_EQ(msgSend<Ref<>>(NSOperationQueue::cls(), "currentQueue"_sel).get(),
            reinterpret_cast<id>(NSOperationQueue::mainQueue()));
}

TEST(OperationQueue, AQueueLivesUntilItsOperationsHaveRun) {
  Weak<NSOperationQueue> watch;
  dispatch_semaphore_t release = dispatch_semaphore_create(0);
  dispatch_semaphore_t ran = dispatch_semaphore_create(0);
  {
    Ref<NSOperationQueue> q = newQueue();
    watch = Weak<NSOperationQueue>(q);
    // The operation blocks until `release` is signalled, so it is still unfinished when the scope
    // ends and the test's own reference to the queue goes away.
    addBlock(q, [&] {
      dispatch_semaphore_wait(release, inTime(kDeadline));
      dispatch_semaphore_signal(ran);
    });
  }
  EXPECT_TRUE(watch.lock()) << "a pending operation keeps its queue";
  dispatch_semaphore_signal(release);
  ASSERT_EQ(dispatch_semaphore_wait(ran, inTime(kDeadline)), 0);
  // `ran` is signalled from within the operation, so the queue may still be held for a moment
  // after the wait returns. Hence the polling up to a deadline instead of a single look.
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (watch.lock() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(watch.lock());
}

TEST(OperationQueue, AQueuePerCallDoesNotMakeAThreadPerCall) {
  // The count covers the whole process, including threads left by earlier tests, so the difference
  // from this baseline is what gets compared.
  const int before = process::threadCount(getpid());
  constexpr int kCalls = 3000;
  std::atomic<int> ran{0};
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  for (int i = 0; i < kCalls; ++i) {
    Ref<NSOperationQueue> q = newQueue();
    addBlock(q, [&] {
      // fetch_add() returns the value before the addition, so exactly one operation sees 2999 + 1
      // == 3000 and signals, whichever finishes last.
      if (ran.fetch_add(1) + 1 == kCalls) dispatch_semaphore_signal(done);
    });
  }
  ASSERT_EQ(dispatch_semaphore_wait(done, inTime(kDeadline)), 0);
  // hardware_concurrency() may return 0 when the number is unknown, and the floor of 4 covers
  // that: 0 gives a limit of 6, and 16 gives 18.
  const int limit = std::max(4, static_cast<int>(std::thread::hardware_concurrency())) + 2;
  EXPECT_LE(process::threadCount(getpid()) - before, limit);
}

TEST(OperationQueue, KeepsACopyOfItsName) {
  Ref<NSOperationQueue> q = newQueue();
  EXPECT_EQ(msgSend<Ref<>>(q, "name"_sel).get(), nil);
  msgSend<void>(q, "setName:"_sel, "se.example.replies"_ns);
  Ref<NSString> name = ref_cast<NSString>(msgSend<Ref<>>(q, "name"_sel));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->str(), "se.example.replies");
}

}  // namespace
