// The shared pool of threads under every queue but the main one.
//
//   dispatch::ThreadPool::shared().submit([] { ... });
//
// It keeps up to `target` threads running work (the number of cores, at
// least four). A thread that blocks inside a BlockingScope does not count,
// so work waiting behind it gets a new thread; the pool never grows past
// `kMaxThreads`. Threads that stay idle for a while end. The pool lives for
// the process and is never destroyed, so work may still run during exit.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "objc/held_lock.h"

namespace dispatch {

class ThreadPool {
 public:
  static ThreadPool& shared();
  // Runs `job` on a pool thread soon.
  void submit(std::function<void()> job);
  // A pool thread is about to block / has stopped blocking.
  void blockingBegin();
  void blockingEnd();
  // Whether the calling thread belongs to the pool.
  static bool onPoolThread();
  int threadCount();

  static constexpr int kMaxThreads = 256;

 private:
  ThreadPool();
  // With mutex_ held (debug builds assert it): starts one more thread.
  void startThreadLocked();
  void workerLoop();

  objc::HeldMutex<std::mutex> mutex_;
  std::condition_variable wake_;            // a job arrived
  std::deque<std::function<void()>> jobs_;  // waiting to run, in submission order
  int target_;                              // threads that may run work at once
  int threads_ = 0;                         // threads alive
  int idle_ = 0;                            // threads waiting for a job
  int blocked_ = 0;                         // threads inside a BlockingScope
};

}  // namespace dispatch
