// The main queue's work list and the loop that drains it.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "dispatch/queue_internal.h"

namespace dispatch {
namespace {

using Clock = std::chrono::steady_clock;

// How often an empty loop looks at its condition again, for conditions that
// change without main-queue work (a flag set by another thread).
constexpr auto kConditionPoll = std::chrono::milliseconds(2);

struct MainLoop {
  std::mutex mutex;
  std::condition_variable changed;          // work arrived, a stop, or the drainer left
  std::deque<std::function<void()>> items;  // oldest first
  std::thread::id owner;                    // the thread draining now; none when free
  int depth = 0;                            // nested loops of the owner
  bool stop = false;                        // dispatch_main_stop() was asked for
};

MainLoop& loop() {
  // Never destroyed: work may be queued during exit.
  static MainLoop* const l = new MainLoop();
  return *l;
}

thread_local bool tInMain = false;

// Makes the calling thread the one that drains, for its scope.
class Drainer {
 public:
  // Waits until no other thread drains, or until the deadline.
  explicit Drainer(Clock::time_point deadline) {
    MainLoop& l = loop();
    std::unique_lock lock(l.mutex);
    auto me = std::this_thread::get_id();
    if (l.owner != me) {
      if (!l.changed.wait_until(lock, deadline, [&] { return l.depth == 0; })) return;
      l.owner = me;
    }
    ++l.depth;
    held_ = true;
  }
  ~Drainer() {
    if (!held_) return;
    MainLoop& l = loop();
    std::lock_guard lock(l.mutex);
    if (--l.depth == 0) {
      l.owner = std::thread::id();
      l.changed.notify_all();
    }
  }
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// Takes the oldest item, if any.
bool popItem(std::function<void()>& item) {
  MainLoop& l = loop();
  std::lock_guard lock(l.mutex);
  if (l.items.empty()) return false;
  item = std::move(l.items.front());
  l.items.pop_front();
  return true;
}

void runMainItem(std::function<void()>& item) {
  bool outer = std::exchange(tInMain, true);
  runItem(dispatch_get_main_queue(), item);
  item = nullptr;
  tInMain = outer;
}

}  // namespace

void mainEnqueue(std::function<void()> item) {
  MainLoop& l = loop();
  std::lock_guard lock(l.mutex);
  l.items.push_back(std::move(item));
  l.changed.notify_all();
}

}  // namespace dispatch

bool dispatch_main_run_until(const std::function<bool()>& done,
                             std::chrono::steady_clock::time_point deadline) {
  using namespace dispatch;
  Drainer drainer(deadline);
  if (!drainer.held()) return done();
  std::function<void()> item;
  for (;;) {
    if (done()) return true;
    if (popItem(item)) {
      runMainItem(item);
      continue;
    }
    auto now = Clock::now();
    if (now >= deadline) return done();
    MainLoop& l = loop();
    std::unique_lock lock(l.mutex);
    l.changed.wait_until(lock, std::min(deadline, now + kConditionPoll),
                         [&] { return !l.items.empty(); });
  }
}

size_t dispatch_main_drain() {
  using namespace dispatch;
  Drainer drainer(Clock::time_point::max());
  size_t count;
  {
    std::lock_guard lock(loop().mutex);
    count = loop().items.size();
  }
  std::function<void()> item;
  size_t ran = 0;
  while (ran < count && popItem(item)) {
    runMainItem(item);
    ++ran;
  }
  return ran;
}

void dispatch_main() {
  using namespace dispatch;
  Drainer drainer(Clock::time_point::max());
  MainLoop& l = loop();
  std::function<void()> item;
  for (;;) {
    {
      std::unique_lock lock(l.mutex);
      l.changed.wait(lock, [&] { return l.stop || !l.items.empty(); });
      if (l.stop) {
        l.stop = false;
        return;
      }
      item = std::move(l.items.front());
      l.items.pop_front();
    }
    runMainItem(item);
  }
}

void dispatch_main_stop() {
  using namespace dispatch;
  MainLoop& l = loop();
  std::lock_guard lock(l.mutex);
  l.stop = true;
  l.changed.notify_all();
}

bool dispatch_is_main_queue() {
  return dispatch::tInMain;
}
