// Registers the runtime's root classes when the platform library is loaded,
// before any program or injected library runs. The other parts register
// themselves after it, in the order of load_order.h.
#include "load_order.h"
#include "objc/NSObject.h"

__attribute__((constructor(PLATFORM_LOAD_OBJC))) static void objcLoad() {
  objc::registerRootClasses();
}
