// Registers the notification and operation-queue classes when the platform
// library loads (each is also registered on first use).
#include "load_order.h"
#include "notifications/NSDistributedNotificationCenter.h"

__attribute__((constructor(PLATFORM_LOAD_NOTIFICATIONS))) static void notificationsLoad() {
  NSOperationQueue::cls();
  NSNotification::cls();
  NSNotificationCenter::cls();
  NSDistributedNotificationCenter::cls();
  notifications::observerTokenClass();
}
