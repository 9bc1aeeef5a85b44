// The receiver's writer: jobs in order, none lost, a bounded queue.
#include "tools/ondeck-receiver/ordered_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the jobs did, in the order they did it.
struct Log {
  // Guards done, which jobs fill on the writer's side while the test may read it.
  std::mutex mutex;
  std::vector<int> done;
  void add(int n) {
    std::lock_guard lock(mutex);
    done.push_back(n);
  }
  std::vector<int> get() {
    std::lock_guard lock(mutex);
    return done;
  }
};

TEST(ReceiverWriter, RunsEveryJobOnceInTheOrderHandedOver) {
  // A writer that lingers takes jobs pushed meanwhile when its linger ends.
  for (auto linger : {0ms, 5ms}) {
    SCOPED_TRACE(linger.count());
    Log log;
    receiver::OrderedWriter writer(4, false, linger);
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) {
      writer.push([&log, i] { log.add(i); });
      expected.push_back(i);
      if (i % 10 == 0) std::this_thread::sleep_for(1ms);  // now and then it catches up
    }
    ASSERT_TRUE(writer.drain(10s));
    EXPECT_EQ(log.get(), expected);
  }
}

TEST(ReceiverWriter, CallsCaughtUpAfterEveryBatchAndDrainWaitsForIt) {
  constexpr int kCaughtUp = -1;
  Log log;
  receiver::OrderedWriter writer(8, false, 2ms, [&log] { log.add(kCaughtUp); });
  for (int i = 0; i < 3; ++i) writer.push([&log, i] { log.add(i); });
  ASSERT_TRUE(writer.drain(10s));
  std::vector<int> done = log.get();
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), kCaughtUp) << "drained before what was written was flushed";
  std::vector<int> jobs;
  for (int n : done)
    if (n != kCaughtUp) jobs.push_back(n);
  EXPECT_EQ(jobs, (std::vector<int>{0, 1, 2}));
  // Nothing ran since: no further call.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(log.get(), done);
}

TEST(ReceiverWriter, AFullQueueHoldsTheNextPushUntilThereIsRoomAndLosesNothing) {
  Log log;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  receiver::OrderedWriter writer(2);
  writer.push([&, released] {
    started.set_value();
    released.wait();  // the reader of the output has stopped reading
    log.add(0);
  });
  // Job 0 must be running, not waiting, before the next pushes. Otherwise job 2 could find the
  // queue full and block this thread, which alone can release job 0.
  started.get_future().wait();
  writer.push([&] { log.add(1); });
  writer.push([&] { log.add(2); });  // two wait now: the queue is full
  std::atomic<bool> pushed{false};
  std::thread late([&] {
    writer.push([&] { log.add(3); });
    pushed = true;
  });
  // Gives a push that wrongly returned time to set the flag. A slow thread cannot make the check
  // fail by mistake.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(pushed) << "a push into a full queue returned";
  EXPECT_FALSE(writer.drain(10ms)) << "drained while a job was still running";
  // The release comes before the join, since the late push can only finish once job 0 ends and
  // makes room.
  release.set_value();
  late.join();
  ASSERT_TRUE(writer.drain(10s));
  EXPECT_EQ(log.get(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(ReceiverWriter, RunsWhatWaitsWhenItGoesAndLivesThroughAJobThatThrows) {
  Log log;
  {
    receiver::OrderedWriter writer(8, false, 50ms);
    writer.push([] { throw std::runtime_error("disk full"); });
    for (int i = 1; i <= 5; ++i) writer.push([&log, i] { log.add(i); });
  }
  EXPECT_EQ(log.get(), (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
