// What the collection classes share in their messages: fast enumeration over
// the C++ container an instance holds, the copyWithZone: / mutableCopyWithZone:
// trio of an immutable class and its mutable subclass, the element list of a
// description, and the exception for a collection changed while enumerated.
// Private to Foundation.
#pragma once

#include <iterator>
#include <string>

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "objc/objc.h"

namespace foundation {

// countByEnumeratingWithState:objects:count: over `items` of `self`: hands out
// up to `len` elements from the position kept in state->extra[0] (state->state
// only marks that enumeration began); `object` gives the id an element stands for.
template <class Collection, class Items, class Object>
NSUInteger enumerateBatch(Collection* self, const Items& items, NSFastEnumerationState* state,
                          id* buffer, NSUInteger len, Object object) {
  if (!state) return 0;
  if (state->state == 0) state->mutationsPtr = &self->mutations;
  size_t start = state->extra[0];
  if (start >= items.size() || len == 0 || !buffer) return 0;
  auto it = std::next(items.begin(), static_cast<ptrdiff_t>(start));
  size_t n = 0;
  for (; it != items.end() && n < len; ++it) buffer[n++] = object(*it);
  state->state = 1;
  state->itemsPtr = buffer;
  state->extra[0] = start + n;
  return n;
}

// The copy messages of class Immutable and its mutable subclass Mutable.
// copyAs(cls, self) makes a new instance of cls holding what self holds.
template <class Immutable, class Mutable, auto copyAs>
struct CopyMethods {
  // copyWithZone: of the immutable class: it cannot change, so it is its own copy.
  static Ref<> copyImmutable(Immutable* self, SEL, void*) { return self; }
  // copyWithZone: of the mutable class: an immutable snapshot.
  static Ref<> copyMutable(Immutable* self, SEL, void*) { return copyAs(Immutable::cls(), self); }
  // mutableCopyWithZone: of both.
  static Ref<> mutableCopy(Immutable* self, SEL, void*) { return copyAs(Mutable::cls(), self); }
};

// "<open>\n    a,\n    b\n<close>": the description of a list of objects.
template <class Items>
Ref<> describeList(const Items& items, const char* open, const char* close) {
  std::string s = std::string(open) + "\n";
  size_t i = 0;
  for (const auto& item : items) {
    s += "    " + NSDescription(item) + (++i < items.size() ? ",\n" : "\n");
  }
  return NSString::make(s + close);
}

template <class Collection>
[[noreturn]] void raiseMutatedWhileEnumerated(const Collection* c) {
  NSRaise(NSGenericException, std::string("*** Collection <") +
                                  class_getName(object_getClass(const_cast<Collection*>(c))) +
                                  "> was mutated while being enumerated.");
}

}  // namespace foundation
