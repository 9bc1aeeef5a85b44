#include "substrate/substrate.h"

#include <mutex>

#include "objc/message.h"

namespace objc {
std::recursive_mutex& runtimeLock();
}

void MSHookMessageEx(Class cls, SEL selector, IMP replacement, IMP* result) {
  if (!cls || !selector || !replacement) return;
  // One hook at a time, so that two hooks of one class see each other's work.
  std::lock_guard guard(objc::runtimeLock());
  if (Method own = class_getOwnMethod(cls, selector)) {
    IMP previous = method_setImplementation(own, replacement);
    if (result) *result = previous;
    return;
  }
  Method inherited = class_getInstanceMethod(cls, selector);
  if (!inherited) return;
  IMP previous = method_getImplementation(inherited);
  class_addMethod(cls, selector, replacement, method_getTypeEncoding(inherited));
  if (result) *result = previous;
}
