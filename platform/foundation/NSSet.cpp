// NSSet and NSMutableSet: the classes, their messages and the C++ interface.
#include "foundation/NSSet.h"

#include <string>

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/collection_methods.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

// Implements sets over a hash set whose members are matched by KeyHash and KeyEqual. Creation from
// items goes through newSet, which rejects nil, so lookups and enumeration need not expect it.
// Mutating messages change items and bump the mutations counter; iterators remember the counter
// and raise when it has moved. NSMutableSet shares the storage and reading methods of NSSet and
// adds only the changing ones.
Ref<NSSet> newSet(Class cls, const std::vector<Ref<>>& items) {
  for (const Ref<>& item : items) {
    if (!item) {
      NSRaise(NSInvalidArgumentException,
              std::string("+[") + class_getName(cls) + " set]: attempt to insert nil object");
    }
  }
  Ref<NSSet> s = ref_cast<NSSet>(class_createInstance(cls, 0));
  s->items.insert(items.begin(), items.end());
  return s;
}

// Copies the table directly, without newSet's nil check, since the source already holds distinct
// non-nil members.
Ref<NSSet> copyOf(Class cls, const NSSet* src) {
  Ref<NSSet> s = ref_cast<NSSet>(class_createInstance(cls, 0));
  s->items = src->items;
  return s;
}

Ref<> setEmpty(Class self, SEL) {
  return newSet(self, {});
}
Ref<> setWithObject(Class self, SEL, id obj) {
  // newSet would reject nil as well, but its message names "set"; checking here reports the method
  // that was called.
  if (!obj) {
    NSRaise(NSInvalidArgumentException,
            std::string("+[") + class_getName(self) + " setWithObject:]: object cannot be nil");
  }
  return newSet(self, {Ref<>(obj)});
}
Ref<> setWithArray(Class self, SEL, id array) {
  NSArray* a = ns_cast<NSArray>(array);
  // A nil argument or one that is not an array gives an empty set, not an exception.
  return newSet(self, a ? a->items : std::vector<Ref<>>{});
}
NSUInteger count(NSSet* self, SEL) {
  return self->count();
}
BOOL containsObject(NSSet* self, SEL, id obj) {
  return self->contains(obj);
}
// Returns the stored member, which may be a different object from the equal one passed in.
Ref<> member(NSSet* self, SEL, id obj) {
  if (!obj) return nil;
  auto it = self->items.find(obj);
  return it == self->items.end() ? Ref<>() : *it;
}
Ref<> allObjects(NSSet* self, SEL) {
  return self->allObjects();
}
// Takes whatever comes first in hash order, so callers cannot rely on which member they get.
Ref<> anyObject(NSSet* self, SEL) {
  return self->items.empty() ? Ref<>() : *self->items.begin();
}
BOOL isEqual(NSSet* self, SEL, id other) {
  NSSet* o = ns_cast<NSSet>(other);
  if (o == self) return YES;
  if (!o || o->items.size() != self->items.size()) return NO;
  // Members are distinct and the sizes match, so a one-way check is enough: {1, 2} against {2, 3}
  // already fails at 1.
  for (const Ref<>& item : self->items) {
    if (!o->contains(item)) return NO;
  }
  return YES;
}
// Equal sets have equal counts, so this agrees with isEqual: whatever the iteration order.
// Different sets of the same size collide and are told apart by isEqual:.
NSUInteger hash(NSSet* self, SEL) {
  return self->count();
}
Ref<> description(NSSet* self, SEL) {
  return foundation::describeList(self->items, "{(", ")}");
}
using Copies = foundation::CopyMethods<NSSet, NSMutableSet, &copyOf>;
NSUInteger countByEnumerating(NSSet* self, SEL, NSFastEnumerationState* state, id* buffer,
                              NSUInteger len) {
  return foundation::enumerateBatch(self, self->items, state, buffer, len,
                                    [](const Ref<>& item) { return item.get(); });
}

// The capacity is only a hint and is ignored; the set grows as members are added.
Ref<> setWithCapacity(Class self, SEL, NSUInteger) {
  return newSet(self, {});
}
void addObject(NSMutableSet* self, SEL, id obj) {
  self->add(obj);
}
void removeObject(NSMutableSet* self, SEL, id obj) {
  self->remove(obj);
}
void removeAllObjects(NSMutableSet* self, SEL) {
  // The members move to a local and are released on return, after the set is empty and the counter
  // bumped. Code that runs during a release therefore sees a consistent set.
  NSSet::Items gone;
  gone.swap(self->items);
  ++self->mutations;
}
void addObjectsFromArray(NSMutableSet* self, SEL, id array) {
  NSArray* a = ns_cast<NSArray>(array);
  if (!a) return;
  // Goes through add, so duplicates leave the counter alone.
  for (const Ref<>& item : a->items) self->add(item);
}

}  // namespace

Class NSSet::cls() {
  static Class c = foundation::classNamed("NSSet");
  return c;
}

Ref<NSSet> NSSet::make(const std::vector<Ref<>>& items) {
  return newSet(cls(), items);
}

Ref<NSSet> NSSet::of(std::initializer_list<id> items) {
  return newSet(cls(), std::vector<Ref<>>(items.begin(), items.end()));
}

// The array is a snapshot; later changes to the set do not reach it.
Ref<NSArray> NSSet::allObjects() const {
  return NSArray::make(std::vector<Ref<>>(items.begin(), items.end()));
}

id NSSet::iterator::operator*() const {
  // The check comes before it_ is touched, because an insert may rehash and an erase may drop the
  // element, leaving it_ invalid.
  if (s_->mutations != mutations_) foundation::raiseMutatedWhileEnumerated(s_);
  return it_->get();
}

NSSet::iterator& NSSet::iterator::operator++() {
  if (s_->mutations != mutations_) foundation::raiseMutatedWhileEnumerated(s_);
  ++it_;
  return *this;
}

Class NSMutableSet::cls() {
  static Class c = foundation::classNamed("NSMutableSet");
  return c;
}

Ref<NSMutableSet> NSMutableSet::make(const std::vector<Ref<>>& items) {
  return ref_cast<NSMutableSet>(newSet(cls(), items));
}

void NSMutableSet::add(id obj) {
  if (!obj) {
    NSRaise(NSInvalidArgumentException, std::string("-[") + class_getName(object_getClass(this)) +
                                            " addObject:]: object cannot be nil");
  }
  // When an equal member exists, the old object stays and the counter does not move, so a running
  // enumeration can continue.
  if (items.insert(Ref<>(obj)).second) ++mutations;
}

// Nil or an absent object is ignored without bumping the counter, whereas add raises for nil.
void NSMutableSet::remove(id obj) {
  if (!obj) return;
  auto it = items.find(obj);
  if (it == items.end()) return;
  Ref<> gone = *it;  // released after the set is consistent again
  items.erase(it);
  ++mutations;
}

void foundation::registerSets() {
  const char* kEnumerate = "Q@:^{?=Q^@^Q[5Q]}^@Q";
  ClassBuilder("NSSet", "NSObject")
      .storage<NSSet>()
      .classMethod<&setEmpty>("set", "@@:")
      .classMethod<&setWithObject>("setWithObject:", "@@:@")
      .classMethod<&setWithArray>("setWithArray:", "@@:@")
      .method<&count>("count", "Q@:")
      .method<&containsObject>("containsObject:", "B@:@")
      .method<&member>("member:", "@@:@")
      .method<&allObjects>("allObjects", "@@:")
      .method<&anyObject>("anyObject", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&isEqual>("isEqualToSet:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .method<&description>("description", "@@:")
      .method<&Copies::copyImmutable>("copyWithZone:", "@@:^v")
      .method<&Copies::mutableCopy>("mutableCopyWithZone:", "@@:^v")
      .method<&countByEnumerating>("countByEnumeratingWithState:objects:count:", kEnumerate)
      .build();
  // Built after NSSet, which it names as superclass. It overrides copyWithZone: and inherits the
  // reading messages and mutableCopyWithZone:.
  ClassBuilder("NSMutableSet", "NSSet")
      .storage<NSMutableSet>()
      .classMethod<&setWithCapacity>("setWithCapacity:", "@@:Q")
      .method<&Copies::copyMutable>("copyWithZone:", "@@:^v")
      .method<&addObject>("addObject:", "v@:@")
      .method<&removeObject>("removeObject:", "v@:@")
      .method<&removeAllObjects>("removeAllObjects", "v@:")
      .method<&addObjectsFromArray>("addObjectsFromArray:", "v@:@")
      .build();
}
