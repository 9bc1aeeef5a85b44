// What a queue is made of, shared by the sources of dispatch.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "dispatch/dispatch.h"

struct dispatch_queue_attr_s {
  bool concurrent;  // DISPATCH_QUEUE_CONCURRENT
};

struct dispatch_queue_s : objc_object {
  enum class Kind {
    kMain,        // drained by the main loop
    kGlobal,      // concurrent, lives for the process
    kSerial,      // one item at a time, on the pool
    kConcurrent,  // made by dispatch_queue_create, concurrent
  };
  Kind kind = Kind::kSerial;
  std::string label;                          // copied at creation
  std::mutex mutex;                           // guards the two below (serial queues)
  std::deque<std::function<void()>> pending;  // items not yet run, oldest first
  bool scheduled = false;                     // a drain of `pending` is on the pool
};

namespace dispatch {
// The queue whose item the calling thread is running, or null.
dispatch_queue_s* currentQueue();
// Runs one item as `queue`'s: marks the current queue, and ends the process
// with a message if an exception escapes, as an uncaught one would.
void runItem(dispatch_queue_s* queue, const std::function<void()>& item);
// The class of queue objects.
Class queueClass();
// Main loop (main_loop.cpp).
void mainEnqueue(std::function<void()> item);
}  // namespace dispatch
