// The shared pool: a FIFO of jobs and threads that take them.
#include "dispatch/thread_pool.h"

#include "dispatch/dispatch.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <thread>

namespace dispatch {
namespace {
thread_local bool tOnPool = false;
// How long a thread with nothing to do stays before it ends.
constexpr auto kIdleLinger = std::chrono::seconds(5);
}  // namespace

ThreadPool& ThreadPool::shared() {
  // Never destroyed: pool threads may still be running while the process exits.
  static ThreadPool* const pool = new ThreadPool();
  return *pool;
}

ThreadPool::ThreadPool()
    : target_(std::max(4, static_cast<int>(std::thread::hardware_concurrency()))) {}

bool ThreadPool::onPoolThread() {
  return tOnPool;
}

int ThreadPool::threadCount() {
  std::lock_guard lock(mutex_);
  return threads_;
}

void ThreadPool::submit(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (static_cast<int>(jobs_.size()) <= idle_) {
    wake_.notify_one();
  } else if (threads_ - blocked_ < target_ && threads_ < kMaxThreads) {
    startThreadLocked();
  } else if (idle_ > 0) {
    wake_.notify_one();
  }
}

void ThreadPool::blockingBegin() {
  std::lock_guard lock(mutex_);
  ++blocked_;
  if (static_cast<int>(jobs_.size()) > idle_ && threads_ - blocked_ < target_ &&
      threads_ < kMaxThreads) {
    startThreadLocked();
  }
}

void ThreadPool::blockingEnd() {
  std::lock_guard lock(mutex_);
  --blocked_;
}

void ThreadPool::startThreadLocked() {
  assert(mutex_.heldHere());
  ++threads_;
  std::thread([this] { workerLoop(); }).detach();
}

void ThreadPool::workerLoop() {
  tOnPool = true;
  objc::HeldLock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      ++idle_;
      bool woke = lock.wait_for(wake_, kIdleLinger, [this] { return !jobs_.empty(); });
      --idle_;
      if (!woke) break;
    }
    // More threads than may run at once (blocked ones came back): this one ends.
    if (threads_ - blocked_ > target_) {
      wake_.notify_one();  // hand any waiting job to a thread that stays
      break;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // whatever the job captured is released outside the lock
    lock.lock();
  }
  --threads_;
}

}  // namespace dispatch

namespace dispatch {

BlockingScope::BlockingScope() : counted_(ThreadPool::onPoolThread()) {
  if (counted_) ThreadPool::shared().blockingBegin();
}

BlockingScope::~BlockingScope() {
  if (counted_) ThreadPool::shared().blockingEnd();
}

int poolThreadCount() {
  return ThreadPool::shared().threadCount();
}

}  // namespace dispatch
