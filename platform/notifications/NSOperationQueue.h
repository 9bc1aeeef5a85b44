// NSOperationQueue: runs blocks on background threads, or on the main queue.
//
//   Ref<NSOperationQueue> q = msgSend<Ref<NSOperationQueue>>(NSOperationQueue::cls(), "new"_sel);
//   msgSend<void>(q, "addOperationWithBlock:"_sel, makeBlock<void()>([] { ... }).get());
//   q->addOperation([] { ... });   // the C++ interface, for the platform's own use
//
// A new queue is concurrent (maxConcurrentOperationCount is -1, the default)
// and runs its operations on the shared pool of dispatch, so a queue costs
// no thread of its own: a program may make one per call, thousands of
// times. With a maximum of 1 it runs one operation at a time, in the order
// they were added. +mainQueue runs its operations on the main dispatch queue.
// A queue stays alive while it has operations to run.
//
// Messages: new, init, mainQueue (class), currentQueue (class: the queue
// running the calling operation; on the main thread, the process's first,
// the main queue; otherwise nil), addOperationWithBlock:,
// maxConcurrentOperationCount, setMaxConcurrentOperationCount:,
// operationCount, waitUntilAllOperationsAreFinished, name, setName:.
//
// Threading: every message may be sent from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "dispatch/dispatch.h"
#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "objc/held_lock.h"

constexpr NSInteger NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

struct NSOperationQueue : objc_object {
  bool isMain = false;                // runs on the main dispatch queue
  objc::HeldMutex<std::mutex> mutex;  // guards the members below
  std::condition_variable finished;   // an operation finished
  NSInteger maxConcurrent = NSOperationQueueDefaultMaxConcurrentOperationCount;
  std::deque<std::function<void()>> waiting;  // not started (when at the maximum)
  NSInteger running = 0;                      // started, not finished
  Ref<NSString> name;

  static Class cls();
  static Ref<NSOperationQueue> make();
  // The queue of the main thread; lives for the process.
  static NSOperationQueue* mainQueue();
  // The queue whose operation the calling thread runs, the main queue on
  // the main thread, or null.
  static NSOperationQueue* current();

  void addOperation(std::function<void()> operation);
  NSUInteger operationCount();
  void waitUntilAllOperationsAreFinished();
  void setMaxConcurrent(NSInteger max);
};
