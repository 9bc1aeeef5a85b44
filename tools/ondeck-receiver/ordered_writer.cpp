#include "tools/ondeck-receiver/ordered_writer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <utility>

namespace receiver {
namespace {

// How much lower a background writer's priority is.
constexpr int kBackgroundNiceness = 10;

// Runs a job or the caught-up call; what it throws is reported, not passed on.
void runGuarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ondeck-receiver: an event could not be written: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "ondeck-receiver: an event could not be written\n");
  }
}

}  // namespace

OrderedWriter::OrderedWriter(size_t capacity, bool background, std::chrono::microseconds linger,
                             std::function<void()> caughtUp)
    : capacity_(capacity > 0 ? capacity : 1),
      background_(background),
      linger_(linger),
      caughtUp_(std::move(caughtUp)),
      thread_([this] { run(); }) {}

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
  // A lingering thread takes what waits now rather than when its linger ends.
  work_.notify_one();
  return space_.wait_for(lock, bound, [&] { return jobs_.empty() && !running_ && !behind_; });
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
      if (behind_) {
        // Caught up after running jobs: then a while for more before sleeping.
        behind_ = false;
        if (caughtUp_) {
          running_ = true;
          lock.unlock();
          runGuarded(caughtUp_);
          lock.lock();
          running_ = false;
        }
        space_.notify_all();  // perhaps the end a drain() waits for
        if (linger_.count() > 0) {
          work_.wait_for(lock, linger_, [&] { return !jobs_.empty() || stopping_; });
        }
        continue;
      }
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
    runGuarded(job);
    job = nullptr;  // what the job holds goes before the next one runs
    lock.lock();
    running_ = false;
    behind_ = true;
    // Room for a waiting push().
    space_.notify_all();
  }
}

}  // namespace receiver
