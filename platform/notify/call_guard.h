// Lets an observer be removed with the promise that, once removal returns,
// the observer is not called again and no call of it is still running
// (unless removal was asked for from inside that call).
//
//   auto guard = std::make_shared<CallGuard>();
//   guard->call([&] { observer(note); });   // skipped once closed
//   guard->close();                         // waits for a running call
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace notifications {

class CallGuard {
 public:
  // Runs f unless the guard is closed. Returns whether it ran.
  template <class F>
  bool call(F&& f) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      ++running_;
      if (running_ == 1) runner_ = std::this_thread::get_id();
    }
    struct Leave {
      CallGuard* g;
      ~Leave() {
        std::lock_guard lock(g->mutex_);
        if (--g->running_ == 0) {
          g->runner_ = std::thread::id();
          g->idle_.notify_all();
        }
      }
    } leave{this};
    f();
    return true;
  }
  // No call starts after this; waits for running calls of other threads.
  void close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    if (runner_ == std::this_thread::get_id()) return;
    idle_.wait(lock, [&] { return running_ == 0; });
  }
  bool closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;  // running_ dropped to zero
  bool closed_ = false;           // removal was asked for
  int running_ = 0;               // calls in progress
  std::thread::id runner_;        // the thread of the first call in progress
};

}  // namespace notifications
