// Locks that know, in debug builds, whether the calling thread holds them,
// so that a function to be called with a lock held checks it where the rule
// is stated:
//
//   void refreshCaches(Class cls, SEL sel) {
//     assert(cacheFillLock().heldHere());
//
// Release builds track nothing and heldHere() is always true; the asserts
// that use it are compiled out there.
//
// A std::condition_variable waits only with a std::unique_lock<std::mutex>;
// HeldLock is that lock for a HeldMutex<std::mutex>, and lets the holder go
// for the length of each wait:
//
//   HeldLock lock(mutex_);                      // mutex_: HeldMutex<std::mutex>
//   lock.wait(cv_, [&] { return ready_; });     // cv_: std::condition_variable
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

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
  friend class HeldLock;
  Mutex mutex_;
  [[no_unique_address]] LockHolder holder_;
};

// std::unique_lock for a HeldMutex<std::mutex>, whose waits on a
// std::condition_variable record the holder again before a predicate is
// asked and when the wait returns (the mutex is free while it waits).
class HeldLock {
 public:
  explicit HeldLock(HeldMutex<std::mutex>& m) : lock_(m.mutex_) {
#ifndef NDEBUG
    holder_ = &m.holder_;
#endif
    took();
  }
  ~HeldLock() {
    if (lock_.owns_lock()) leaving();
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  void lock() {
    lock_.lock();
    took();
  }
  void unlock() {
    leaving();
    lock_.unlock();
  }

  void wait(std::condition_variable& cv) {
    leaving();
    cv.wait(lock_);
    took();
  }
  template <class Predicate>
  void wait(std::condition_variable& cv, Predicate ready) {
    while (!ready()) wait(cv);
  }
  template <class Clock, class Duration>
  std::cv_status wait_until(std::condition_variable& cv,
                            const std::chrono::time_point<Clock, Duration>& deadline) {
    leaving();
    std::cv_status status = cv.wait_until(lock_, deadline);
    took();
    return status;
  }
  template <class Clock, class Duration, class Predicate>
  bool wait_until(std::condition_variable& cv,
                  const std::chrono::time_point<Clock, Duration>& deadline, Predicate ready) {
    while (!ready()) {
      if (wait_until(cv, deadline) == std::cv_status::timeout) return ready();
    }
    return true;
  }
  template <class Rep, class Period, class Predicate>
  bool wait_for(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& bound,
                Predicate ready) {
    return wait_until(cv, std::chrono::steady_clock::now() + bound, std::move(ready));
  }

 private:
  // Release builds keep nothing but the std::unique_lock.
#ifdef NDEBUG
  void took() {}
  void leaving() {}
#else
  void took() {
    holder_->took();
  }
  void leaving() {
    holder_->leaving();
  }
#endif

  std::unique_lock<std::mutex> lock_;
#ifndef NDEBUG
  LockHolder* holder_ = nullptr;
#endif
};

}  // namespace objc
