// Locks that know, in debug builds, whether the calling thread holds them,
// so that a function to be called with a lock held checks it where the rule
// is stated:
//
//   void refreshCaches(Class cls, SEL sel) {
//     assert(cacheFillLock().heldHere());
//
// Release builds track nothing and heldHere() is always true; the asserts
// that use it are compiled out there.
#pragma once

#include <atomic>
#include <thread>

namespace objc {

// Only the holder writes its own id, and clears it before letting go, so a
// thread reads its own id exactly when it holds the lock.
class LockHolder {
 public:
#ifdef NDEBUG
  void took() {}
  void leaving() {}
  bool heldHere() const {
    return true;
  }
#else
  void took() {
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void leaving() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
  }
  bool heldHere() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // touched by the holder only
#endif
};

// A mutex (std::mutex, std::recursive_mutex) that knows its holder.
template <class Mutex>
class HeldMutex {
 public:
  void lock() {
    mutex_.lock();
    holder_.took();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    holder_.took();
    return true;
  }
  void unlock() {
    holder_.leaving();
    mutex_.unlock();
  }
  bool heldHere() const { return holder_.heldHere(); }

 private:
  Mutex mutex_;
  [[no_unique_address]] LockHolder holder_;
};

}  // namespace objc
