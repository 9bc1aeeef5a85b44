// Registers Foundation's classes when the platform library loads.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/registration.h"
#include "load_order.h"
#include "objc/NSObject.h"

namespace foundation {

void registerClasses() {
  static std::atomic<bool> started{false};
  // The flag is set before the steps run, so a step that reaches classNamed() returns from here at
  // once instead of starting over.
  if (started.exchange(true)) return;
  objc::registerRootClasses();
  registerStrings();
  registerNumbers();
  registerData();
  registerArrays();
  registerDictionaries();
  registerExceptions();
  registerDates();
  registerBundles();
  registerUUIDs();
  registerInvocations();
  registerSets();
  registerIndexes();
  registerURLs();
  registerValues();
  registerPlistFiles();
  registerObjectAdditions();
  makeExceptionNames();
}

// Registers on demand, then looks the name up; callers get a non-null class or the program stops.
// While registration is still running, only classes from the steps already done can be found.
Class classNamed(const char* name) {
  registerClasses();
  Class c = objc_getClass(name);
  if (!c) {
    std::fprintf(stderr, "foundation: class %s was used before it was registered\n", name);
    std::abort();
  }
  return c;
}

}  // namespace foundation

__attribute__((constructor(PLATFORM_LOAD_FOUNDATION))) static void foundationLoad() {
  foundation::registerClasses();
}
