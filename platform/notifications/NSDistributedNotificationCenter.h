// NSDistributedNotificationCenter: notifications between processes, over
// the bus (platform.DistributedNotification signals).
//
//   NSDistributedNotificationCenter* c = NSDistributedNotificationCenter::defaultCenter();
//   Ref<> token = msgSend<Ref<>>(c, "addObserverForName:object:queue:usingBlock:"_sel,
//                                name, nil, queue, block);            // block: void(^)(id)
//   msgSend<void>(c, "postNotificationName:object:userInfo:"_sel, name, nil, info);
//   msgSend<void>(c, "removeObserver:"_sel, token);
//
// A post reaches every observer of its name in every process, this one
// included, asynchronously. The object is an NSString or nil; the user info
// must be a property list (strings, numbers, data, dates, arrays and
// dictionaries with string keys), or the post raises
// NSInvalidArgumentException before anything is sent. Observers get a new
// notification whose user info is an immutable dictionary equal to the one
// posted (an empty one when nil was posted: the bus does not tell the two
// apart) and whose object is the posted string, or nil.
//
// Selector observers are held weakly: one that is gone is skipped, and its
// entry goes at the next notification of its name. Selector observers and
// block observers without a queue run on the transport's delivery thread; a
// block observer with a queue runs on that queue. A nil name observes every
// name; an object filter matches the posted object string by equality.
// Observers of a name share one bus subscription. Once removeObserver:
// returns, the observer it removed is not called again (unless it removed
// itself from inside its own call). An exception that escapes an observer
// is reported on standard error, and delivery goes on.
//
// Messages: defaultCenter (class), addObserver:selector:name:object:,
// addObserverForName:object:queue:usingBlock:, postNotificationName:object:,
// postNotificationName:object:userInfo:,
// postNotificationName:object:userInfo:deliverImmediately:, postNotification:,
// removeObserver:, removeObserver:name:object:.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "notifications/NSNotificationCenter.h"

namespace bus {
class CallGuard;
}

struct NSDistributedNotificationCenter : NSNotificationCenter {
  struct Remote {
    uint64_t routerId;                      // the name router's id for it
    const void* observerKey;                // the observer's address, or the token's
    Ref<NSString> name;                     // nil for every name
    Ref<NSString> object;                   // the object filter, or nil
    std::shared_ptr<bus::CallGuard> guard;  // closed on removal
  };
  std::mutex remoteMutex;       // guards remotes
  std::vector<Remote> remotes;  // in registration order

  static Class cls();
  static NSDistributedNotificationCenter* defaultCenter();

  // Raises NSInvalidArgumentException for a nil name, an object that is not
  // a string, or a user info that is not a property-list dictionary.
  void postDistributed(id name, id object, id userInfo);
  // A call: posts as postDistributed does, and waits, for at most `bound`
  // (without one when it is zero or less), for the first notification named
  // replyName (see bus::Transport::call), read on this thread. Its user
  // info (empty when it had none), or nil when none came in time. Raises as
  // postDistributed does, and for a reply name that is not a string.
  Ref<NSDictionary> postAndAwaitReply(id name, id userInfo, id replyName,
                                      std::chrono::milliseconds bound);
  void removeDistributed(id observer, id name, id object);
  // Removes the entry of a selector observer that is gone.
  void prune(uint64_t routerId);
  ~NSDistributedNotificationCenter();
};
