// The CF Darwin notify center over the Darwin name router.
#include "notify/cf_notification_center.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus/call_guard.h"
#include "bus/message_check.h"
#include "dispatch/dispatch.h"
#include "notify/name_router.h"

struct __CFNotificationCenter {
  struct Entry {
    const void* observer;  // the caller's key; never read
    CFNotificationCallback callback;
    std::string name;
    uint64_t routerId;                      // the router's id for it
    std::shared_ptr<bus::CallGuard> guard;  // closed on removal
  };
  std::mutex mutex;            // guards entries
  std::vector<Entry> entries;  // in the order they were added
};

namespace {

std::string nameOf(CFStringRef name) {
  return name ? name->str() : std::string();
}

}  // namespace

CFNotificationCenterRef CFNotificationCenterGetDarwinNotifyCenter() {
  // Never destroyed: callbacks may be removed during exit.
  static __CFNotificationCenter* const center = new __CFNotificationCenter();
  return center;
}

void CFNotificationCenterAddObserver(CFNotificationCenterRef center, const void* observer,
                                     CFNotificationCallback callBack, CFStringRef name, const void*,
                                     CFNotificationSuspensionBehavior) {
  if (!center || !callBack || !name || !bus::isBusString(name->str())) return;
  auto guard = std::make_shared<bus::CallGuard>();
  std::string text = name->str();
  // At most one callback per entry waits on the main queue: notifications
  // that arrive while it waits are folded into it, as the device's center
  // does for a name without user info. The flag drops as the callback
  // starts, so a notification that arrives while it runs gets a call of its
  // own and the callback always runs after the latest one. A flood thus
  // costs one waiting block, however slowly the main thread runs.
  auto waiting = std::make_shared<std::atomic<bool>>(false);
  // The guard keeps a removed callback from running even when its delivery
  // was already queued.
  uint64_t id = notifications::NameRouter::darwin().add(text, [center, observer, callBack, guard,
                                                               waiting, text](const bus::Message&) {
    if (waiting->exchange(true)) return;
    dispatch_async(dispatch_get_main_queue(), [center, observer, callBack, guard, waiting, text] {
      waiting->store(false);
      guard->call([&] {
        Ref<NSString> n = NSString::make(text);
        callBack(center, const_cast<void*>(observer), n.get(), nullptr, nullptr);
      });
    });
  });
  std::lock_guard lock(center->mutex);
  center->entries.push_back({observer, callBack, std::move(text), id, std::move(guard)});
}

void CFNotificationCenterRemoveObserver(CFNotificationCenterRef center, const void* observer,
                                        CFStringRef name, const void*) {
  if (!center || !observer) return;
  std::vector<__CFNotificationCenter::Entry> removed;
  {
    std::lock_guard lock(center->mutex);
    auto& entries = center->entries;
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->observer == observer && (!name || it->name == nameOf(name))) {
        removed.push_back(std::move(*it));
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& e : removed) {
    notifications::NameRouter::darwin().remove(e.routerId);
    e.guard->close();
  }
}

void CFNotificationCenterRemoveEveryObserver(CFNotificationCenterRef center, const void* observer) {
  CFNotificationCenterRemoveObserver(center, observer, nullptr, nullptr);
}

void CFNotificationCenterPostNotification(CFNotificationCenterRef center, CFStringRef name,
                                          const void*, CFDictionaryRef, Boolean) {
  if (!center || !name || !bus::isBusString(name->str())) return;
  notifications::NameRouter::darwin().transport().post({bus::Kind::Darwin, name->str(), "", {}});
}
