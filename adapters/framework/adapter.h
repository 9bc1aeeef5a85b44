// Everything an adapter is written with: host classes and their hooks, added
// methods and properties (host.h), the steps and their report (step.h,
// report.h), cached class slots (class_slot.h), handlers (handlers.h),
// completions that reach their home object weakly (completion.h), the
// metadata dictionary and the last-sent record (metadata.h), instance
// variables by name (ivar.h), the client bridge's functions and keys, and
// the few helpers below.
//
// An adapter source reads like its app's description: the tables of hooks
// and added methods at the top, in the order they are installed, then one
// short function per algorithm, named like the method it implements.
#pragma once

#include <cstring>
#include <utility>

#include "adapters/framework/class_slot.h"
#include "adapters/framework/completion.h"
#include "adapters/framework/handlers.h"
#include "adapters/framework/host.h"
#include "adapters/framework/ivar.h"
#include "adapters/framework/metadata.h"
#include "adapters/framework/step.h"
#include "client/Ondeck.h"
#include "foundation/Foundation.h"
#include "objc/runtime.h"

namespace adapters {

// Whether a track equals the last-sent one, as isEqual: tells; the same
// object is equal to itself (isEqual: is reflexive), so the message is sent
// only for two distinct objects: the hot path of a hook that finds its next
// track unchanged. A nil track equals nothing, as a message to nil gives NO.
inline bool isSameTrack(id track, id lastSent) {
  return track && (track == lastSent || msgSend<BOOL>(track, "isEqual:"_sel, lastSent));
}

// Sends a message only when the receiver answers it, for the app's methods
// that the adapter reaches from outside the classes it hooked (a category
// method, say), where an unrecognised selector would end the app. A
// receiver that does not answer, or nil, gives a zero value.
template <class R = void, class... A>
R sendIfAnswered(id receiver, SEL sel, A&&... args) {
  if (!receiver || !class_respondsToSelector(object_getClass(receiver), sel)) return R();
  return msgSend<R>(receiver, sel, std::forward<A>(args)...);
}

// Sends a message whose result the adapter does not use, with the result
// type that the app's method declares (so an object result is released and
// nothing is read as the wrong type). Nothing happens for a nil receiver.
template <class... A>
void sendDiscardingResult(id receiver, SEL sel, A&&... args) {
  if (!receiver) return;
  Method m = class_getInstanceMethod(object_getClass(receiver), sel);
  const char* types = m ? method_getTypeEncoding(m) : "v";
  while (*types && std::strchr("rnNoORV", *types)) ++types;  // qualifiers
  switch (*types) {
    case '@':
      (void)msgSend<Ref<>>(receiver, sel, std::forward<A>(args)...);
      break;
    case 'B':
      (void)msgSend<BOOL>(receiver, sel, std::forward<A>(args)...);
      break;
    case 'c':
      (void)msgSend<signed char>(receiver, sel, std::forward<A>(args)...);
      break;
    case 'i':
      (void)msgSend<int>(receiver, sel, std::forward<A>(args)...);
      break;
    case 'I':
      (void)msgSend<unsigned>(receiver, sel, std::forward<A>(args)...);
      break;
    case 'q':
      (void)msgSend<long long>(receiver, sel, std::forward<A>(args)...);
      break;
    case 'Q':
      (void)msgSend<unsigned long long>(receiver, sel, std::forward<A>(args)...);
      break;
    case 'd':
      (void)msgSend<double>(receiver, sel, std::forward<A>(args)...);
      break;
    default:
      msgSend<void>(receiver, sel, std::forward<A>(args)...);
      break;
  }
}

}  // namespace adapters
