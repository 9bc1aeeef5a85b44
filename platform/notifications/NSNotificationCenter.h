// NSNotificationCenter: notifications within the process.
//
//   NSNotificationCenter* c = NSNotificationCenter::defaultCenter();
//   msgSend<void>(c, "addObserver:selector:name:object:"_sel, self, "songChanged:"_sel,
//                 "songChanged"_ns, nil);
//   Ref<> token = msgSend<Ref<>>(c, "addObserverForName:object:queue:usingBlock:"_sel,
//                                "songChanged"_ns, nil, nil, block);   // block: void(^)(id)
//   msgSend<void>(c, "postNotificationName:object:"_sel, "songChanged"_ns, player);
//   msgSend<void>(c, "removeObserver:"_sel, token);
//
// A post is delivered synchronously on the posting thread, to every
// observer registered before it, in registration order. A nil name observes
// every notification; an object filter matches the sender by identity (the
// filter object is not retained). Selector observers are held weakly and
// skipped once deallocated; the selector takes the NSNotification (a method
// that takes no argument, "v@:", is sent without it, as the runtime allows). Block
// observers are held strongly, through the token the center returns, until
// removeObserver: is given that token; a block with a queue runs on that
// queue and the post waits until it has run (at once when the poster is
// already running on that queue, as the main thread is for the main queue). An exception raised by
// an observer reaches the poster.
//
// Messages: defaultCenter (class), new, addObserver:selector:name:object:,
// addObserverForName:object:queue:usingBlock:, postNotification:,
// postNotificationName:object:, postNotificationName:object:userInfo:,
// removeObserver:, removeObserver:name:object:.
//
// Threading: every message may be sent from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "notifications/NSNotification.h"
#include "notifications/NSOperationQueue.h"

struct NSNotificationCenter : objc_object {
  struct Observation {
    uint64_t order;                           // registration order
    const void* observerKey;                  // the observer's address, or the token's
    Weak<> observer;                          // selector observers: held weakly
    SEL selector = nullptr;                   // selector observers: the message sent
    Ref<> token;                              // block observers: the token returned
    Ref<Block> block;                         // block observers: void(^)(NSNotification*)
    Ref<NSOperationQueue> queue;              // block observers: where the block runs, or nil
    Ref<NSString> name;                       // nil for every name
    const void* object = nullptr;             // the sender to match, or null for any
    std::shared_ptr<std::atomic<bool>> live;  // cleared on removal, seen by posts in flight
  };
  std::mutex mutex;                       // guards the two below
  std::vector<Observation> observations;  // in registration order
  uint64_t nextOrder = 0;

  static Class cls();
  static NSNotificationCenter* defaultCenter();

  void post(NSNotification* note);
  // Removes the entries of observer (a selector observer or a token) that
  // match name and object (nil matches any).
  void remove(id observer, id name, id object);
};

namespace notifications {
// The class of the tokens that addObserverForName:object:queue:usingBlock:
// returns (shared by both centers).
Class observerTokenClass();
Ref<> makeObserverToken();
}  // namespace notifications
