#include "tools/ondeck-receiver/ordered_writer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <utility>

namespace receiver {

// How much lower a background writer's priority is.
constexpr int kBackgroundNiceness = 10;

OrderedWriter::OrderedWriter(size_t capacity, bool background)
    : capacity_(capacity > 0 ? capacity : 1), background_(background), thread_([this] { run(); }) {}

OrderedWriter::~OrderedWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void OrderedWriter::push(std::function<void()> job) {
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return jobs_.size() < capacity_; });
    jobs_.push_back(std::move(job));
    wake = std::exchange(sleeping_, false);
  }
  if (wake) work_.notify_one();
}

bool OrderedWriter::drain(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return space_.wait_for(lock, bound, [&] { return jobs_.empty() && !running_; });
}

void OrderedWriter::run() {
  if (background_) {
    // On Linux a niceness belongs to the thread. Failing to set it changes
    // only how the thread is scheduled.
    pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, static_cast<id_t>(self),
                getpriority(PRIO_PROCESS, static_cast<id_t>(self)) + kBackgroundNiceness);
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      if (stopping_) return;
      sleeping_ = true;
      work_.wait(lock, [&] { return !sleeping_ || stopping_; });
      sleeping_ = false;
      continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ondeck-receiver: an event could not be written: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "ondeck-receiver: an event could not be written\n");
    }
    job = nullptr;  // what the job holds goes before the next one runs
    lock.lock();
    running_ = false;
    // Room for a waiting push(), and perhaps the end a drain() waits for.
    space_.notify_all();
  }
}

}  // namespace receiver
