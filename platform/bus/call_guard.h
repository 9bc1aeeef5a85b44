// Lets an observer be removed with the promise that, once removal returns,
// the observer is not called again and no call of it is still running,
// unless removal was asked for from inside an observer's call: then it
// does not wait. (Two observers running at once on two threads, each
// removing the other, would otherwise wait for each other for ever. What an
// observer's call holds is owned by it, so it may finish on its own.)
//
//   auto guard = std::make_shared<CallGuard>();
//   guard->call([&] { observer(note); });   // skipped once closed
//   guard->close();                         // waits for a running call
//
// Bus subscriptions, notification-center observers and name routers all
// keep their promise of removal with it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace bus {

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
    ++callsOnThisThread();
    struct Leave {
      CallGuard* g;
      ~Leave() {
        --callsOnThisThread();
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
  // No call starts after this; waits for running calls of other threads,
  // except when asked from inside a call of any guard. Returns whether no
  // call is running any more (false only when it did not wait for one):
  // what the calls use may then be released.
  bool close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    if (runner_ == std::this_thread::get_id() || callsOnThisThread() > 0) return running_ == 0;
    idle_.wait(lock, [&] { return running_ == 0; });
    return true;
  }
  bool closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  // Calls of any guard running on this thread.
  static int& callsOnThisThread() {
    thread_local int calls = 0;
    return calls;
  }

  std::mutex mutex_;
  std::condition_variable idle_;  // running_ dropped to zero
  bool closed_ = false;           // removal was asked for
  int running_ = 0;               // calls in progress
  std::thread::id runner_;        // the thread of the first call in progress
};

}  // namespace bus
