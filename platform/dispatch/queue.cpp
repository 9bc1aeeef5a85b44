// Queue objects, the global queues and submission of work.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "dispatch/queue_internal.h"
#include "dispatch/thread_pool.h"
#include "objc/NSObject.h"
#include "objc/class_builder.h"
#include "objc/exception.h"

// Builds queue objects and routes work to the thread that should run it. Asynchronous submission
// ends in enqueue, which picks by queue kind: the main loop, one pool job per item, or a serial
// queue's own pending list with one drain job at a time. Whichever path an item takes, it goes
// through runItem, which tracks the current queue per thread. A serial queue's mutex guards its
// pending list and scheduled flag together, and that pairing keeps its items in order and one at a
// time.
const dispatch_queue_attr_s dispatch_queue_attr_concurrent{true};

namespace dispatch {
namespace {

thread_local dispatch_queue_s* tCurrent = nullptr;

// How many items a serial queue runs before it lets other work have the thread.
constexpr int kSerialBatch = 64;

// detach gives up the Ref's ownership and the immortal mark keeps the object for the process, so
// these queues can be passed around as plain pointers.
dispatch_queue_s* makeImmortalQueue(dispatch_queue_s::Kind kind, const char* label) {
  auto* q = reinterpret_cast<dispatch_queue_s*>(class_createInstance(queueClass(), 0).detach());
  q->kind = kind;
  q->label = label;
  objc_makeImmortal(reinterpret_cast<id>(q));
  return q;
}

// The empty test and the clearing of scheduled share one lock. An item therefore either lands
// before the test and runs here, or finds the flag false and starts a new drain. Split the two and
// an item could be left with no drain.
void drainSerial(dispatch_queue_t queue) {
  for (int n = 0;; ++n) {
    std::function<void()> item;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->pending.empty()) {
        queue->scheduled = false;
        return;
      }
      // n counts the items already run, so passes 0 to 63 run one each and pass 64 hands over. The
      // empty test comes first, so exactly 64 items need no extra job.
      if (n == kSerialBatch) {
        // Still scheduled: the drain goes on in a fresh pool job.
        ThreadPool::shared().submit([queue] { drainSerial(queue); });
        return;
      }
      item = std::move(queue->pending.front());
      queue->pending.pop_front();
    }
    // Runs outside the lock, so the item can submit more work to this same queue.
    runItem(queue, item);
  }
}

void enqueue(dispatch_queue_s* queue, std::function<void()> item) {
  switch (queue->kind) {
    case dispatch_queue_s::Kind::kMain:
      mainEnqueue(std::move(item));
      return;
    case dispatch_queue_s::Kind::kGlobal:
      ThreadPool::shared().submit([queue, item = std::move(item)] { runItem(queue, item); });
      return;
    case dispatch_queue_s::Kind::kConcurrent:
      // Unlike the immortal global queue, this one may lose its last outside reference before the
      // job runs, so the job holds its own.
      ThreadPool::shared().submit(
          [queue = dispatch_queue_t(queue), item = std::move(item)] { runItem(queue, item); });
      return;
    case dispatch_queue_s::Kind::kSerial: {
      bool start = false;
      {
        std::lock_guard lock(queue->mutex);
        queue->pending.push_back(std::move(item));
        // If three items arrive before a drain finishes, the first sees the old flag false and
        // starts it; the other two see true and only leave their items.
        start = !std::exchange(queue->scheduled, true);
      }
      if (start) {
        ThreadPool::shared().submit([queue = dispatch_queue_t(queue)] { drainSerial(queue); });
      }
      return;
    }
  }
}

std::function<void()> blockItem(dispatch_block_t block) {
  return [b = Ref<Block>(block)] { callBlock<void>(b.get()); };
}

}  // namespace

Class queueClass() {
  static const Class cls = [] {
    objc::registerRootClasses();
    return ClassBuilder("OS_dispatch_queue", "NSObject").storage<dispatch_queue_s>().build();
  }();
  return cls;
}

dispatch_queue_s* currentQueue() {
  return tCurrent;
}

bool queueIsSerial(dispatch_queue_s* queue) {
  return queue && (queue->kind == dispatch_queue_s::Kind::kMain ||
                   queue->kind == dispatch_queue_s::Kind::kSerial);
}

// Items can nest, as when one calls dispatch_sync on a concurrent queue, so the previous queue is
// saved and put back. The exception paths end in abort and need no restore.
void runItem(dispatch_queue_s* queue, const std::function<void()>& item) {
  dispatch_queue_s* outer = std::exchange(tCurrent, queue);
  try {
    item();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dispatch: uncaught exception in work on queue '%s': %s\n",
                 queue->label.c_str(), e.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "dispatch: uncaught exception in work on queue '%s'\n",
                 queue->label.c_str());
    std::abort();
  }
  tCurrent = outer;
}

}  // namespace dispatch

dispatch_queue_s* dispatch_get_main_queue() {
  static dispatch_queue_s* const q =
      dispatch::makeImmortalQueue(dispatch_queue_s::Kind::kMain, "main-thread");
  return q;
}

dispatch_queue_s* dispatch_get_global_queue(long priority, unsigned long flags) {
  static dispatch_queue_s* const q =
      dispatch::makeImmortalQueue(dispatch_queue_s::Kind::kGlobal, "global-queue");
  return q;
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr) {
  dispatch_queue_t q = ref_cast<dispatch_queue_s>(class_createInstance(dispatch::queueClass(), 0));
  q->kind = attr && attr->concurrent ? dispatch_queue_s::Kind::kConcurrent
                                     : dispatch_queue_s::Kind::kSerial;
  q->label = label ? label : "";
  return q;
}

// A null queue means the current one, and off any queue the result is "". The pointer is into the
// queue's own string, so it lasts only as long as the queue.
const char* dispatch_queue_get_label(dispatch_queue_s* queue) {
  if (!queue) queue = dispatch::currentQueue();
  return queue ? queue->label.c_str() : "";
}

void dispatch_async(dispatch_queue_s* queue, dispatch_block_t block) {
  if (!queue || !block) return;
  dispatch::enqueue(queue, dispatch::blockItem(block));
}

void dispatch_async(dispatch_queue_s* queue, std::function<void()> work) {
  if (!queue || !work) return;
  dispatch::enqueue(queue, std::move(work));
}

void dispatch_sync(dispatch_queue_s* queue, dispatch_block_t block) {
  if (!queue || !block) return;
  dispatch_sync(queue, dispatch::blockItem(block));
}

void dispatch_sync(dispatch_queue_s* queue, std::function<void()> work) {
  if (!queue || !work) return;
  if (queue->kind == dispatch_queue_s::Kind::kGlobal ||
      queue->kind == dispatch_queue_s::Kind::kConcurrent) {
    // A concurrent queue runs it at once, on the calling thread.
    dispatch::runItem(queue, work);
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared with the item, because the running thread may still be unlocking the mutex when the
  // waiter returns. work can be captured by reference since this call stays until it has run.
  auto done = std::make_shared<Done>();
  dispatch::enqueue(queue, [done, &work] {
    work();
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->cv.notify_all();
  });
  dispatch::BlockingScope blocking;
  std::unique_lock lock(done->mutex);
  done->cv.wait(lock, [&] { return done->done; });
}
