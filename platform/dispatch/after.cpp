// dispatch_after: one timer thread hands work to its queue when its time comes.
#include <condition_variable>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "dispatch/dispatch.h"

namespace dispatch {
namespace {

struct Timer {
  dispatch_time_t when;    // when to submit
  uint64_t order;          // submission order, for equal times
  dispatch_queue_t queue;  // retained until submitted
  std::function<void()> work;
  // With std::greater this puts the earliest time on top; for equal times, order 0 comes out
  // before order 1.
  bool operator>(const Timer& o) const { return when != o.when ? when > o.when : order > o.order; }
};

struct Timers {
  std::mutex mutex;
  std::condition_variable changed;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> due;
  uint64_t next = 0;
  bool started = false;
};

Timers& timers() {
  // Never destroyed: the timer thread outlives static destruction.
  static Timers* const t = new Timers();
  return *t;
}

void timerLoop() {
  Timers& t = timers();
  std::unique_lock lock(t.mutex);
  for (;;) {
    if (t.due.empty()) {
      t.changed.wait(lock);
      continue;
    }
    dispatch_time_t now = dispatch_time(DISPATCH_TIME_NOW, 0);
    if (t.due.top().when > now) {
      // A push also wakes this wait, and the loop reads the top again, so a new earlier timer is
      // not held up.
      t.changed.wait_until(
          lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t.due.top().when)));
      continue;
    }
    // top() is const, but the move empties only queue and work; when and order are plain integers
    // and keep their values, so pop() still compares correctly.
    Timer fired = std::move(const_cast<Timer&>(t.due.top()));
    t.due.pop();
    lock.unlock();
    dispatch_async(fired.queue, std::move(fired.work));
    // Releases the queue while the mutex is free, as dropping the last reference may destroy it.
    fired.queue = nil;
    lock.lock();
  }
}

}  // namespace
}  // namespace dispatch

void dispatch_after(dispatch_time_t when, dispatch_queue_s* queue, std::function<void()> work) {
  using namespace dispatch;
  if (!queue || !work || when == DISPATCH_TIME_FOREVER) return;
  Timers& t = timers();
  std::lock_guard lock(t.mutex);
  // Left at 0, it would overtake timers already due: at clock 600, one due at 500 must still go
  // first.
  if (when == DISPATCH_TIME_NOW) when = dispatch_time(DISPATCH_TIME_NOW, 0);
  t.due.push(Timer{when, t.next++, dispatch_queue_t(queue), std::move(work)});
  if (!std::exchange(t.started, true)) std::thread(timerLoop).detach();
  t.changed.notify_one();
}

void dispatch_after(dispatch_time_t when, dispatch_queue_s* queue, dispatch_block_t block) {
  if (!block) return;
  // The captured Ref holds the block until the work is destroyed.
  dispatch_after(when, queue, [b = Ref<Block>(block)] { callBlock<void>(b.get()); });
}
