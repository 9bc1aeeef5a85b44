// Registers the queue and semaphore classes and makes the main queue when
// the platform library loads (each is also made on first use).
#include "dispatch/dispatch.h"
#include "load_order.h"

__attribute__((constructor(PLATFORM_LOAD_DISPATCH))) static void dispatchLoad() {
  dispatch_get_main_queue();
  dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
  dispatch_semaphore_t probe = dispatch_semaphore_create(0);
}
