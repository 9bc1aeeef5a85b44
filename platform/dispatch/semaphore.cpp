// Counting semaphores with time-outs.
#include <condition_variable>
#include <mutex>

#include "dispatch/dispatch.h"
#include "objc/NSObject.h"
#include "objc/class_builder.h"

// Keeps a count of untaken signals that wait lowers and signal raises, both under the semaphore's
// mutex. A wait that finds no signal sleeps on the condition variable until one comes or the
// deadline passes, and tells the pool it is blocked meanwhile.
struct dispatch_semaphore_s : objc_object {
  std::mutex mutex;
  std::condition_variable signalled;
  long value = 0;    // signals not yet taken
  long waiters = 0;  // threads waiting now
};

namespace {

Class semaphoreClass() {
  static const Class cls = [] {
    objc::registerRootClasses();
    return ClassBuilder("OS_dispatch_semaphore", "NSObject")
        .storage<dispatch_semaphore_s>()
        .build();
  }();
  return cls;
}

// The value returned when the time ran out (KERN_OPERATION_TIMED_OUT).
constexpr long kTimedOut = 49;

}  // namespace

dispatch_semaphore_t dispatch_semaphore_create(long value) {
  if (value < 0) return nil;
  dispatch_semaphore_t s =
      ref_cast<dispatch_semaphore_s>(class_createInstance(semaphoreClass(), 0));
  s->value = value;
  return s;
}

// Returns 0 when a signal was taken and kTimedOut otherwise. A deadline already reached fails
// without sleeping, but only after the count was tried, so a zero-length wait still takes a signal
// that is there.
long dispatch_semaphore_wait(dispatch_semaphore_s* s, dispatch_time_t timeout) {
  if (!s) return kTimedOut;
  std::unique_lock lock(s->mutex);
  if (s->value > 0) {
    --s->value;
    return 0;
  }
  if (timeout != DISPATCH_TIME_FOREVER &&
      static_cast<int64_t>(dispatch_time(DISPATCH_TIME_NOW, 0)) >= static_cast<int64_t>(timeout)) {
    return kTimedOut;
  }
  dispatch::BlockingScope blocking;
  ++s->waiters;
  bool got;
  if (timeout == DISPATCH_TIME_FOREVER) {
    s->signalled.wait(lock, [s] { return s->value > 0; });
    got = true;
  } else {
    auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(timeout));
    got = s->signalled.wait_until(lock, deadline, [s] { return s->value > 0; });
  }
  --s->waiters;
  if (!got) return kTimedOut;
  // The lock has been held since the predicate saw a positive value, so the count can't drop below
  // zero.
  --s->value;
  return 0;
}

// Returns 1 if a thread was waiting, though another caller may take the signal first.
long dispatch_semaphore_signal(dispatch_semaphore_s* s) {
  if (!s) return 0;
  std::lock_guard lock(s->mutex);
  ++s->value;
  if (s->waiters == 0) return 0;
  s->signalled.notify_one();
  return 1;
}
