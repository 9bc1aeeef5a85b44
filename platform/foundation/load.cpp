// Registers Foundation's classes when the platform library loads.
#include <atomic>

#include "foundation/Foundation.h"
#include "load_order.h"

namespace foundation {

void registerClasses() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  objc::registerRootClasses();
}

}  // namespace foundation

__attribute__((constructor(PLATFORM_LOAD_FOUNDATION))) static void foundationLoad() {
  foundation::registerClasses();
}
