// Message sending.
//
//   int n = msgSend<int>(obj, "count"_sel);
//   Ref<NSString> s = msgSend<Ref<NSString>>(obj, "title"_sel);
//   msgSend<void>(queue, "setCurrentIndex:userAction:report:"_sel, 3LL, YES, NO);
//
// A message to nil returns a zero value. An unrecognised selector raises
// NSInvalidArgumentException naming the class and the selector. Debug builds
// check the C++ types of every call against the method's type encoding and
// abort with both when they differ, before the call can corrupt memory.
//
// Object arguments are borrowed (id, T*, or a Ref passed through); object
// results are owned, so a send that returns an object is written with
// R = Ref<T>. Implementations are plain functions R(id self, SEL _cmd, ...):
// imp<F>() turns one into an IMP of the canonical calling type.
//
// This header holds the send itself and includes what it is made of:
// selector_literal.h ("name"_sel), calling_types.h, type_encoding.h,
// method_cache.h (the lookup), implementation.h (imp<F>), and the by-value
// CGSize and the Block object.
#pragma once

#include <string>
#include <utility>

#include "objc/block_object.h"
#include "objc/calling_types.h"
#include "objc/cg_size.h"
#include "objc/implementation.h"
#include "objc/method_cache.h"
#include "objc/objc.h"
#include "objc/selector_literal.h"
#include "objc/type_encoding.h"

namespace objc {

[[noreturn]] void unrecognizedSelector(id self, SEL sel);
[[noreturn]] void typeMismatch(id self, SEL sel, const char* declared, const std::string& called);

inline IMP methodImp(Method m) {
  return m->imp.load(std::memory_order_acquire);
}
inline const char* methodTypes(Method m) {
  return m->types.c_str();
}

// Calls an implementation directly with the canonical types of its arguments.
template <class R, class... A>
R callImp(IMP imp, id self, SEL sel, A&&... args) {
  checkResultType<R>();
  using Fn = Canon<R> (*)(id, SEL, Arg<A>...);
  if (!imp) return R();
  if constexpr (std::is_void_v<R>) {
    reinterpret_cast<Fn>(imp)(self, sel, toArg(std::forward<A>(args))...);
  } else {
    return fromCanon<R>(reinterpret_cast<Fn>(imp)(self, sel, toArg(std::forward<A>(args))...));
  }
}

template <class R, class... A>
R sendWith(const Lookup& found, id self, SEL sel, A&&... args) {
  if constexpr (kCheckSendTypes) {
    Method m = found.method;
    const std::string& called = methodEncoding<Canon<R>, Arg<A>...>();
    if (m->plainTypes != called && !encodingsMatch(methodTypes(m), called))
      typeMismatch(self, sel, methodTypes(m), called);
  }
  return callImp<R>(found.imp, self, sel, std::forward<A>(args)...);
}

// A send that may be respondsToSelector:: a BOOL result and one selector.
template <class R, class... A>
inline constexpr bool kMayAskRespondsToSelector = false;
template <class A>
inline constexpr bool kMayAskRespondsToSelector<BOOL, A> = std::is_same_v<Arg<A>, SEL>;
}  // namespace objc

// Sends a message. See the top of this file.
template <class R = void, class Self, class... A>
inline R msgSend(const Self& receiver, SEL sel, A&&... args) {
  objc::checkResultType<R>();
  id self = objc::toId(receiver);
  if (!self) return R();
  if constexpr (objc::kMayAskRespondsToSelector<R, A...>) {
    // NSObject's respondsToSelector: is one probe of the receiver's class,
    // made here without the send while the class has not replaced it.
    if (sel == "respondsToSelector:"_sel &&
        self->isa->rootRespondsToSelector.load(std::memory_order_relaxed)) [[likely]]
      return class_respondsToSelector(self->isa, objc::toArg(std::forward<A>(args))...);
  }
  objc::Lookup found = objc::lookup(self->isa, sel);
  if (!found.imp) objc::unrecognizedSelector(self, sel);
  return objc::sendWith<R>(found, self, sel, std::forward<A>(args)...);
}

// Sends a message starting the lookup at `cls` (the superclass of the caller's
// class), as [super ...] does.
template <class R = void, class Self, class... A>
inline R msgSendSuper(Class cls, const Self& receiver, SEL sel, A&&... args) {
  id self = objc::toId(receiver);
  if (!self || !cls) return R();
  objc::Lookup found = objc::lookup(cls, sel);
  if (!found.imp) objc::unrecognizedSelector(self, sel);
  return objc::sendWith<R>(found, self, sel, std::forward<A>(args)...);
}

using objc::imp;
