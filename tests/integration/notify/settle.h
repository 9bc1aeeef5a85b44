// Waits until the bus daemon holds every match rule this process has sent:
// the daemon handles one connection's messages in order, so a post of our
// own that comes back proves that the rules sent before it are in force.
// Another process may then post and be sure to reach our observers.
#pragma once

#include <unistd.h>

#include <string>

#include "dispatch/dispatch.h"
#include "notifications/NSDistributedNotificationCenter.h"
#include "notify/notify.h"

namespace notifytest {

// For distributed observers. False if our own post did not come back in 5 s.
inline bool settle() {
  auto* center = NSDistributedNotificationCenter::defaultCenter();
  Ref<NSString> probe = NSString::make("probe." + std::to_string(getpid()));
  dispatch_semaphore_t back = dispatch_semaphore_create(0);
  Ref<Block> b = makeBlock<void(id)>([back](id) { dispatch_semaphore_signal(back); });
  Ref<> token = msgSend<Ref<>>(center, "addObserverForName:object:queue:usingBlock:"_sel, probe,
                               nil, nil, b.get());
  msgSend<void>(center, "postNotificationName:object:userInfo:"_sel, probe, nil, nil);
  bool ok = dispatch_semaphore_wait(back, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)) == 0;
  msgSend<void>(center, "removeObserver:"_sel, token);
  return ok;
}

// The same for Darwin registrations.
inline bool settleDarwin() {
  std::string probe = "probe.darwin." + std::to_string(getpid());
  dispatch_semaphore_t back = dispatch_semaphore_create(0);
  int token;
  notify_register_dispatch(
      probe.c_str(), &token, dispatch_get_global_queue(0, 0),
      std::function<void(int)>([back](int) { dispatch_semaphore_signal(back); }));
  notify_post(probe.c_str());
  bool ok = dispatch_semaphore_wait(back, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)) == 0;
  notify_cancel(token);
  return ok;
}

}  // namespace notifytest
