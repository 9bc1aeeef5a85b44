// Checked downcasts from id to a Foundation storage type.
//
//   if (NSString* s = ns_cast<NSString>(obj)) use(s->str());
//
// Every Foundation storage type T has `static Class cls()`, its runtime class;
// ns_cast<T> answers the object when it is an instance of that class or of a
// subclass, and nullptr otherwise (nil included).
#pragma once

#include "objc/objc.h"

namespace foundation {
// Registers every Foundation class, once (the load function calls it; the
// class accessors call it too, so nothing depends on load order).
void registerClasses();
// Whether obj's class is cls or inherits from it.
inline bool isKindOf(id obj, Class cls) {
  if (!obj) return false;
  for (Class c = object_getClass(obj); c; c = class_getSuperclass(c)) {
    if (c == cls) return true;
  }
  return false;
}
}  // namespace foundation

template <class T>
T* ns_cast(id obj) {
  return foundation::isKindOf(obj, T::cls()) ? static_cast<T*>(obj) : nullptr;
}
template <class T, class U>
T* ns_cast(const Ref<U>& obj) {
  return ns_cast<T>(reinterpret_cast<id>(obj.get()));
}
