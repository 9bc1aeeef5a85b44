// NSMethodSignature and NSInvocation: a method's types, and a message
// packaged as an object to be sent later.
//
//   Ref<NSMethodSignature> sig = msgSend<Ref<NSMethodSignature>>(target,
//       "methodSignatureForSelector:"_sel, "handleIncomingNextTrackMessage:"_sel);
//   Ref<NSInvocation> inv = NSInvocation::make(sig);
//   msgSend(inv, "setTarget:"_sel, target);
//   msgSend(inv, "setSelector:"_sel, "handleIncomingNextTrackMessage:"_sel);
//   id arg = message;
//   msgSend(inv, "setArgument:atIndex:"_sel, static_cast<void*>(&arg), 2L);
//   msgSend(inv, "invoke"_sel);
//   id result = nil;                                   // borrowed from the invocation
//   msgSend(inv, "getReturnValue:"_sel, static_cast<void*>(&result));
//
// NSMethodSignature messages: signatureWithObjCTypes: (raises
// NSInvalidArgumentException for NULL or a malformed encoding),
// numberOfArguments, methodReturnType, methodReturnLength,
// getArgumentTypeAtIndex:, isEqual:.
// NSInvocation messages: invocationWithMethodSignature:, methodSignature,
// target, setTarget:, selector, setSelector:, setArgument:atIndex:,
// getArgument:atIndex: (a pointer to the value, as the real ones take),
// retainArguments, argumentsRetained, invoke, invokeWithTarget:,
// getReturnValue:.
//
// What can be invoked: a result that is an object or void, and zero or one
// further argument that is an object. Other signatures raise
// NSInvalidArgumentException on invoke, as does a signature that differs
// from the target's method. A nil target does nothing. The invocation
// retains its target, its object arguments and an object result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "foundation/type_encoding.h"
#include "objc/message.h"

struct NSMethodSignature : objc_object {
  std::string types;                        // the encoding as given
  std::vector<foundation::TypeInfo> parts;  // [0] the result, then each argument

  static Class cls();
  // nil for NULL or a malformed encoding.
  static Ref<NSMethodSignature> make(const char* types);
  NSUInteger numberOfArguments() const { return parts.empty() ? 0 : parts.size() - 1; }
  // The encoding without frame offsets, e.g. "v@:@".
  std::string plainTypes() const;
};

struct NSInvocation : objc_object {
  // One argument slot: an owned object, or the bytes of a scalar.
  struct Slot {
    Ref<> object;
    std::array<uint8_t, 16> bytes{};
  };
  Ref<NSMethodSignature> signature;
  Ref<> target;  // retained
  SEL selector = nullptr;
  std::vector<Slot> arguments;  // one per argument after self and _cmd
  Slot result;                  // the result of the last invoke

  static Class cls();
  static Ref<NSInvocation> make(NSMethodSignature* signature);
};
