#include "substrate/substrate.h"

#include <mutex>

#include "objc/message.h"
#include "objc/runtime_internal.h"

void MSHookMessageEx(Class cls, SEL selector, IMP replacement, IMP* result) {
  if (!cls || !selector || !replacement) return;
  // One hook at a time, so that two hooks of one class see each other's work.
  std::lock_guard guard(objc::runtimeLock());
  // The slot is written before the replacement goes live, so a call on
  // another thread never reaches the hook while its slot is still empty.
  if (Method own = class_getOwnMethod(cls, selector)) {
    if (result) *result = method_getImplementation(own);
    method_setImplementation(own, replacement);
    return;
  }
  Method inherited = class_getInstanceMethod(cls, selector);
  if (!inherited) return;
  if (result) *result = method_getImplementation(inherited);
  class_addMethod(cls, selector, replacement, method_getTypeEncoding(inherited));
}
