// Operation queues on dispatch: the main one on the main queue, the others
// on the global queue, with a count of running operations for the maximum.
#include "notifications/NSOperationQueue.h"

#include <unistd.h>

#include <cassert>

#include "foundation/registration.h"
#include "objc/NSObject.h"
#include "objc/block.h"
#include "objc/class_builder.h"

namespace {

// The queue whose operation this thread is running, or null outside one. current() reads it before
// it looks at the thread, so an operation sees its own queue.
thread_local NSOperationQueue* tCurrent = nullptr;

// Starts waiting operations while the maximum allows. Called with the lock
// held (debug builds assert it).
void startLocked(NSOperationQueue* q);

void runOperation(Ref<NSOperationQueue> q, const std::function<void()>& op) {
  // The outer value is saved, not assumed null, so an operation that runs nested inside another on
  // the same thread hands the outer queue back when it ends.
  NSOperationQueue* outer = std::exchange(tCurrent, q.get());
  struct Finish {
    NSOperationQueue* q;
    NSOperationQueue* outer;
    // Runs when op returns and also when it throws, so the slot is given back either way. The Ref
    // parameter outlives this object and keeps the raw pointer valid.
    ~Finish() {
      tCurrent = outer;
      std::lock_guard lock(q->mutex);
      // The slot must be freed before startLocked looks at it: with a maximum of 1, running drops
      // from 1 to 0, the next operation starts and it is 1 again. In the other order nothing would
      // start.
      --q->running;
      startLocked(q);
      q->finished.notify_all();
    }
  } finish{q.get(), outer};
  op();
}

void startLocked(NSOperationQueue* q) {
  assert(q->mutex.heldHere());
  NSInteger max = q->isMain ? 1 : q->maxConcurrent;
  // A negative maximum means no limit, and 0 starts nothing until the maximum changes. With a
  // maximum of 2, one running and three waiting, one starts and two stay.
  while (!q->waiting.empty() && (max < 0 || q->running < max)) {
    // Counted at the hand-over to dispatch, not when a thread picks the operation up, so
    // operations still queued in dispatch count against the maximum too.
    ++q->running;
    std::function<void()> op = std::move(q->waiting.front());
    q->waiting.pop_front();
    dispatch_queue_s* target =
        q->isMain ? dispatch_get_main_queue() : dispatch_get_global_queue(0, 0);
    // The operation keeps its queue alive until it has run.
    dispatch_async(target,
                   [q = Ref<NSOperationQueue>(q), op = std::move(op)] { runOperation(q, op); });
  }
}

Ref<> mainQueueOf(Class, SEL) {
  return Ref<>(reinterpret_cast<id>(NSOperationQueue::mainQueue()));
}

Ref<> currentQueueOf(Class, SEL) {
  return Ref<>(reinterpret_cast<id>(NSOperationQueue::current()));
}

void addOperationWithBlock(NSOperationQueue* self, SEL, Block* block) {
  if (!block) return;
  self->addOperation([b = Ref<Block>(block)] { callBlock<void>(b.get()); });
}

NSInteger maxConcurrentOperationCount(NSOperationQueue* self, SEL) {
  std::lock_guard lock(self->mutex);
  return self->isMain ? 1 : self->maxConcurrent;
}

void setMaxConcurrentOperationCount(NSOperationQueue* self, SEL, NSInteger max) {
  self->setMaxConcurrent(max);
}

NSUInteger countOperations(NSOperationQueue* self, SEL) {
  return self->operationCount();
}

void waitForOperations(NSOperationQueue* self, SEL) {
  self->waitUntilAllOperationsAreFinished();
}

Ref<> nameOf(NSOperationQueue* self, SEL) {
  std::lock_guard lock(self->mutex);
  return Ref<>(reinterpret_cast<id>(self->name.get()));
}

void setName(NSOperationQueue* self, SEL, id name) {
  // The copy is made before the lock is taken, so no message is sent while the mutex is held.
  Ref<NSString> copy = ref_cast<NSString>(msgSend<Ref<>>(name, "copy"_sel));
  std::lock_guard lock(self->mutex);
  self->name = copy;
}

}  // namespace

Class NSOperationQueue::cls() {
  static const Class c = [] {
    foundation::registerClasses();
    return ClassBuilder("NSOperationQueue", "NSObject")
        .storage<NSOperationQueue>()
        .classMethod<&mainQueueOf>("mainQueue", "@@:")
        .classMethod<&currentQueueOf>("currentQueue", "@@:")
        .method<&addOperationWithBlock>("addOperationWithBlock:", "v@:@?")
        .method<&maxConcurrentOperationCount>("maxConcurrentOperationCount", "q@:")
        .method<&setMaxConcurrentOperationCount>("setMaxConcurrentOperationCount:", "v@:q")
        .method<&countOperations>("operationCount", "Q@:")
        .method<&waitForOperations>("waitUntilAllOperationsAreFinished", "v@:")
        .method<&nameOf>("name", "@@:")
        .method<&setName>("setName:", "v@:@")
        .build();
  }();
  return c;
}

Ref<NSOperationQueue> NSOperationQueue::make() {
  return ref_cast<NSOperationQueue>(class_createInstance(cls(), 0));
}

NSOperationQueue* NSOperationQueue::mainQueue() {
  static NSOperationQueue* const q = [] {
    NSOperationQueue* m = make().detach();
    m->isMain = true;
    m->maxConcurrent = 1;
    m->name = NSString::make("NSOperationQueue Main Queue");
    objc_makeImmortal(reinterpret_cast<id>(m));
    return m;
  }();
  return q;
}

NSOperationQueue* NSOperationQueue::current() {
  if (tCurrent) return tCurrent;
  // The main thread (the process's first one) is the main queue's, as on
  // the device, even between the items it runs.
  return dispatch_is_main_queue() || gettid() == getpid() ? mainQueue() : nullptr;
}

void NSOperationQueue::addOperation(std::function<void()> operation) {
  if (!operation) return;
  std::lock_guard lock(mutex);
  waiting.push_back(std::move(operation));
  // The new operation went in at the back, so older waiting ones start first. It is only handed to
  // dispatch here, and does not run under this lock.
  startLocked(this);
}

NSUInteger NSOperationQueue::operationCount() {
  std::lock_guard lock(mutex);
  return static_cast<NSUInteger>(running) + waiting.size();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
  dispatch::BlockingScope blocking;
  objc::HeldLock lock(mutex);
  // Operations added during the wait prolong it. An operation must not wait for its own queue: it
  // counts as running itself, so the condition could not come true.
  lock.wait(finished, [this] { return running == 0 && waiting.empty(); });
}

void NSOperationQueue::setMaxConcurrent(NSInteger max) {
  std::lock_guard lock(mutex);
  if (isMain) return;
  // Any negative value becomes -1, so -5 is stored as -1, while 0 is kept and holds back new
  // starts.
  maxConcurrent = max < 0 ? NSOperationQueueDefaultMaxConcurrentOperationCount : max;
  // A raised maximum has to start waiting operations here, as otherwise they would sit until the
  // next add or finish. A lowered one stops nothing already started.
  startLocked(this);
}
