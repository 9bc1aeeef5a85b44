// The root class, NSObject. Its class methods: alloc, new, class,
// instancesRespondToSelector:. Its instance methods: init, dealloc, class,
// superclass, self, isEqual:, hash, respondsToSelector:, isKindOfClass:,
// isMemberOfClass:, copy (through copyWithZone:), mutableCopy (through
// mutableCopyWithZone:). Foundation adds description and
// methodSignatureForSelector:.
//
//   Ref<> obj = msgSend<Ref<>>(objc_getClass("NSObject"), "new"_sel);
#pragma once

#include "objc/class_slot.h"
#include "objc/message.h"

namespace objc {
// Registers NSObject and NSBlock; the platform calls it once at load.
void registerRootClasses();
}  // namespace objc

inline Class NSObjectClass() {
  return objc::namedClass<"NSObject">();
}
