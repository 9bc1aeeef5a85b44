// Dispatch: the main queue, global concurrent queues, serial queues on a
// shared pool of threads, delayed work, semaphores with time-outs, and once.
//
//   dispatch_async(dispatch_get_main_queue(), block);             // a Block, void(^)(void)
//   dispatch_async(dispatch_get_global_queue(0, 0), [] { ... });  // a C++ callable
//   dispatch_queue_t q = dispatch_queue_create("tracks", DISPATCH_QUEUE_SERIAL);
//   dispatch_semaphore_t s = dispatch_semaphore_create(0);
//   if (dispatch_semaphore_wait(s, dispatch_time(DISPATCH_TIME_NOW, 50 * NSEC_PER_MSEC))) {
//     ...  // timed out
//   }
//
// Queues and semaphores are runtime objects (classes OS_dispatch_queue and
// OS_dispatch_semaphore). dispatch_queue_t and dispatch_semaphore_t are owning
// references, as they are under automatic reference counting: a block that
// captures one keeps the object alive. Functions take the object borrowed.
// The main queue and the global queues live for the process.
//
// Threading: every function may be called from any thread. Work on a serial
// queue (the main queue included) runs one item at a time, in the order it
// was submitted. The main queue runs only while some thread drains it through
// the main loop below: a host process calls dispatch_main(); a test drains it
// from its own thread with dispatch_main_run_until(). Work on the other
// queues runs on the shared pool, which keeps a small number of threads (and
// adds one when a pool thread blocks in dispatch_semaphore_wait while work
// is waiting), so making many queues does not make many threads.
//
// An exception that escapes a work item ends the process with a message, as
// an uncaught exception would on the device.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "objc/block.h"
#include "objc/objc.h"

struct dispatch_queue_s;
struct dispatch_semaphore_s;
struct dispatch_queue_attr_s;

using dispatch_queue_t = Ref<dispatch_queue_s>;
using dispatch_semaphore_t = Ref<dispatch_semaphore_s>;
using dispatch_queue_attr_t = const dispatch_queue_attr_s*;
// A block taking nothing and returning nothing ("v@?").
using dispatch_block_t = Block*;
// A point in time, in nanoseconds of the monotonic clock; see dispatch_time().
using dispatch_time_t = uint64_t;
// The predicate of dispatch_once: a zero-initialised global or static.
using dispatch_once_t = long;

constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
constexpr uint64_t NSEC_PER_SEC = 1000000000ull;
constexpr uint64_t NSEC_PER_MSEC = 1000000ull;
constexpr uint64_t NSEC_PER_USEC = 1000ull;
constexpr uint64_t USEC_PER_SEC = 1000000ull;

// Queue priorities of dispatch_get_global_queue. Every priority is served by
// the same pool; they are accepted so that callers can name them.
constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

// Attributes of dispatch_queue_create.
#define DISPATCH_QUEUE_SERIAL (static_cast<dispatch_queue_attr_t>(nullptr))
extern const dispatch_queue_attr_s dispatch_queue_attr_concurrent;
#define DISPATCH_QUEUE_CONCURRENT (&dispatch_queue_attr_concurrent)
// Argument of dispatch_queue_get_label naming the queue that runs the caller.
#define DISPATCH_CURRENT_QUEUE_LABEL (static_cast<dispatch_queue_s*>(nullptr))

// ---------------------------------------------------------------------------
// Queues

// The serial queue drained by the main loop.
dispatch_queue_s* dispatch_get_main_queue();
// A concurrent queue on the shared pool. `flags` must be 0.
dispatch_queue_s* dispatch_get_global_queue(long priority, unsigned long flags);
// A new queue: serial for DISPATCH_QUEUE_SERIAL, concurrent for
// DISPATCH_QUEUE_CONCURRENT. `label` may be null; it is copied.
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
// The queue's label ("" when it has none). With DISPATCH_CURRENT_QUEUE_LABEL,
// the label of the queue running the caller, or "" outside any queue.
const char* dispatch_queue_get_label(dispatch_queue_s* queue);

// Submits work to run on the queue and returns at once. The queue and the
// block are retained until the work has run. A nil queue or block does nothing.
void dispatch_async(dispatch_queue_s* queue, dispatch_block_t block);
void dispatch_async(dispatch_queue_s* queue, std::function<void()> work);

// Submits work and waits until it has run. Waiting on the queue that runs
// the caller deadlocks, as it does on the device.
void dispatch_sync(dispatch_queue_s* queue, dispatch_block_t block);
void dispatch_sync(dispatch_queue_s* queue, std::function<void()> work);

// Submits work to the queue once the time `when` has come.
void dispatch_after(dispatch_time_t when, dispatch_queue_s* queue, dispatch_block_t block);
void dispatch_after(dispatch_time_t when, dispatch_queue_s* queue, std::function<void()> work);

// ---------------------------------------------------------------------------
// Time

// `delta` nanoseconds after `when` (DISPATCH_TIME_NOW for the current time).
// DISPATCH_TIME_FOREVER stays forever; a result that would overflow is forever.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);

// ---------------------------------------------------------------------------
// Semaphores

// A semaphore holding `value`; nil when value is negative.
dispatch_semaphore_t dispatch_semaphore_create(long value);
// Decrements the value and waits while it is below zero, until a signal or
// until `timeout`. Returns 0 when signalled, non-zero when the time ran out.
// With DISPATCH_TIME_FOREVER it never times out and returns 0.
long dispatch_semaphore_wait(dispatch_semaphore_s* semaphore, dispatch_time_t timeout);
// Increments the value, waking one waiter. Returns non-zero if it woke one.
long dispatch_semaphore_signal(dispatch_semaphore_s* semaphore);

// ---------------------------------------------------------------------------
// Once

namespace dispatch {
void onceSlow(dispatch_once_t* predicate, const std::function<void()>& work);
}  // namespace dispatch

// Runs the block once for the life of the process. Callers that arrive while
// it runs wait until it has finished.
void dispatch_once(dispatch_once_t* predicate, dispatch_block_t block);
template <class F>
requires std::is_invocable_v<F&>
void dispatch_once(dispatch_once_t* predicate, F&& work) {
  if (std::atomic_ref<long>(*predicate).load(std::memory_order_acquire) == ~0l) return;
  dispatch::onceSlow(predicate, std::function<void()>(std::ref(work)));
}

// ---------------------------------------------------------------------------
// The main loop: whoever calls these runs the main queue's work, on its own
// thread, one item at a time. One thread drains at a time; a call from a
// second thread waits until the first has returned (or its deadline passes).
// A work item may itself call them (a nested loop).

// Runs the main queue's work until `done()` holds or the deadline passes.
// `done()` is checked before and after every item, and every few
// milliseconds while the queue is empty. Returns its last answer.
bool dispatch_main_run_until(const std::function<bool()>& done,
                             std::chrono::steady_clock::time_point deadline);
template <class Rep, class Period>
bool dispatch_main_run_until(const std::function<bool()>& done,
                             std::chrono::duration<Rep, Period> timeout) {
  return dispatch_main_run_until(
      done, std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout));
}
// Runs the main queue's work for the given time.
template <class Rep, class Period>
void dispatch_main_run_for(std::chrono::duration<Rep, Period> time) {
  dispatch_main_run_until([] { return false; }, time);
}
// Runs the work that is queued now (not what that work queues), and returns
// how many items ran.
size_t dispatch_main_drain();
// Runs the main queue's work until dispatch_main_stop() is called, then
// returns. For host processes and tools.
void dispatch_main();
// Makes dispatch_main() return after the item it is running. A stop asked
// for while no dispatch_main() runs makes the next one return at once.
void dispatch_main_stop();
// Whether the calling thread is running an item of the main queue.
bool dispatch_is_main_queue();

// ---------------------------------------------------------------------------
// For the platform's own blocking waits: a pool thread that waits inside this
// scope lets the pool start another thread for the work waiting behind it.

namespace dispatch {
class BlockingScope {
 public:
  BlockingScope();
  ~BlockingScope();
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;

 private:
  bool counted_;  // the calling thread is a pool thread
};
// The number of threads the shared pool has now (for tests and tools).
int poolThreadCount();
// Whether the queue runs one item at a time (the main queue and serial queues).
bool queueIsSerial(dispatch_queue_s* queue);
}  // namespace dispatch
