// NSArray and NSMutableArray: the classes, their messages and the C++ interface.
#include "foundation/NSArray.h"

#include <algorithm>
#include <string>

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/collection_methods.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

using foundation::raiseIndexBeyondBounds;

// Implements the array classes over a vector of strong references, reached both through
// Objective-C messages and through C++ methods. Most message functions are thin wrappers that pass
// to the C++ method of the same purpose, and registerArrays ties them to selectors. Two rules hold
// the parts together: nil is refused before it gets into items, and changes to a mutable array
// raise its mutations count. Enumeration compares that count to notice a change under way, so new
// code that edits items must raise it too.
[[noreturn]] void raiseNil(id self, const char* sel) {
  NSRaise(NSInvalidArgumentException, std::string("-[") + class_getName(object_getClass(self)) +
                                          " " + sel + "]: object cannot be nil");
}

// The common way to make either class; cls decides which, so a class message sent to
// NSMutableArray gives a mutable array. Nil is looked for before the object is created, which lets
// the other methods rely on items without nil.
Ref<NSArray> newArray(Class cls, std::vector<Ref<>> items) {
  for (const Ref<>& item : items) {
    if (!item) {
      NSRaise(NSInvalidArgumentException,
              std::string("+[") + class_getName(cls) + " array]: attempt to insert nil object");
    }
  }
  Ref<NSArray> a = ref_cast<NSArray>(class_createInstance(cls, 0));
  a->items = std::move(items);
  return a;
}

NSArray* arrayArg(id arg) {
  return ns_cast<NSArray>(arg);
}

// Messages of NSArray ---------------------------------------------------------

Ref<> arrayEmpty(Class self, SEL) {
  return newArray(self, {});
}
Ref<> arrayWithObject(Class self, SEL, id obj) {
  if (!obj) {
    NSRaise(NSInvalidArgumentException,
            std::string("+[") + class_getName(self) + " arrayWithObject:]: object cannot be nil");
  }
  return newArray(self, {Ref<>(obj)});
}
Ref<> arrayWithArray(Class self, SEL, id other) {
  NSArray* a = arrayArg(other);
  return newArray(self, a ? a->items : std::vector<Ref<>>{});
}
// A nil among the pointers is caught by newArray, not here. With a count of 0, objects is not
// read.
Ref<> arrayWithObjectsCount(Class self, SEL, id* objects, NSUInteger count) {
  std::vector<Ref<>> items;
  items.reserve(count);
  for (NSUInteger i = 0; i < count; ++i) items.emplace_back(objects[i]);
  return newArray(self, std::move(items));
}
NSUInteger count(NSArray* self, SEL) {
  return self->count();
}
// Serves both objectAtIndex: and objectAtIndexedSubscript:, so cmd is passed on to make the error
// name the selector that was sent.
Ref<> objectAtIndex(NSArray* self, SEL cmd, NSUInteger i) {
  if (i >= self->items.size()) raiseIndexBeyondBounds(self, cmd, i, self->items.size());
  return self->items[i];
}
Ref<> firstObject(NSArray* self, SEL) {
  return self->first();
}
Ref<> lastObject(NSArray* self, SEL) {
  return self->last();
}
NSUInteger indexOfObject(NSArray* self, SEL, id obj) {
  return self->indexOf(obj);
}
// Compares pointers only, so an equal but separate object is not found, unlike in indexOfObject.
NSUInteger indexOfObjectIdenticalTo(NSArray* self, SEL, id obj) {
  for (size_t i = 0; i < self->items.size(); ++i) {
    if (self->items[i].get() == obj) return i;
  }
  return NSNotFound;
}
BOOL containsObject(NSArray* self, SEL, id obj) {
  return self->contains(obj);
}
BOOL isEqual(NSArray* self, SEL, id other) {
  return other == self || self->equals(arrayArg(other));
}
// Equal arrays have equal counts, so they hash alike as isEqual: requires. Different arrays of one
// length collide: two arrays of 2 items both hash to 2.
NSUInteger hash(NSArray* self, SEL) {
  return self->items.size();
}
Ref<> description(NSArray* self, SEL) {
  return foundation::describeList(self->items, "(", ")");
}
// Copies the list but shares the elements, which gain one more reference each. CopyMethods calls
// it with the class the copy should have.
Ref<> copyArray(Class cls, NSArray* self) {
  return newArray(cls, self->items);
}
using Copies = foundation::CopyMethods<NSArray, NSMutableArray, &copyArray>;
NSUInteger countByEnumerating(NSArray* self, SEL, NSFastEnumerationState* state, id* buffer,
                              NSUInteger len) {
  return foundation::enumerateBatch(self, self->items, state, buffer, len,
                                    [](const Ref<>& item) { return item.get(); });
}

// Messages of NSMutableArray --------------------------------------------------

Ref<> arrayWithCapacity(Class self, SEL, NSUInteger) {
  return newArray(self, {});
}
void addObject(NSMutableArray* self, SEL, id obj) {
  self->add(obj);
}
void insertObject(NSMutableArray* self, SEL, id obj, NSUInteger i) {
  self->insert(obj, i);
}
void removeObjectAtIndex(NSMutableArray* self, SEL, NSUInteger i) {
  self->removeAt(i);
}
void removeObject(NSMutableArray* self, SEL, id obj) {
  self->remove(obj);
}
void removeLastObject(NSMutableArray* self, SEL) {
  // Checked here because size() - 1 on an empty array would wrap to a huge index, and removeAt
  // would then report that index under its own selector.
  if (self->items.empty()) raiseIndexBeyondBounds(self, "removeLastObject"_sel, 0, 0);
  self->removeAt(self->items.size() - 1);
}
void removeAllObjects(NSMutableArray* self, SEL) {
  self->removeAll();
}
void replaceObject(NSMutableArray* self, SEL, NSUInteger i, id obj) {
  self->replace(i, obj);
}
void exchangeObjects(NSMutableArray* self, SEL, NSUInteger i, NSUInteger j) {
  self->exchange(i, j);
}
// An index equal to the size appends. With 3 items, 0 to 2 replace, 3 adds a fourth, and 4 raises
// with a bound of 4. Nil is tested first so that the error names this selector and not that of add
// or replace.
void setObjectAtIndexedSubscript(NSMutableArray* self, SEL cmd, id obj, NSUInteger i) {
  if (!obj) raiseNil(self, "setObject:atIndexedSubscript:");
  if (i == self->items.size()) {
    self->add(obj);
  } else {
    if (i > self->items.size()) raiseIndexBeyondBounds(self, cmd, i, self->items.size() + 1);
    self->replace(i, obj);
  }
}
void addObjectsFromArray(NSMutableArray* self, SEL, id other) {
  NSArray* a = arrayArg(other);
  if (!a) return;
  std::vector<Ref<>> copy = a->items;  // the argument may be self
  // Goes past add and its nil check, since what another array holds is already non-nil. The whole
  // batch counts as one mutation.
  for (Ref<>& item : copy) self->items.push_back(std::move(item));
  ++self->mutations;
}

}  // namespace

// NSArray ---------------------------------------------------------------------

Class NSArray::cls() {
  static Class c = foundation::classNamed("NSArray");
  return c;
}

Ref<NSArray> NSArray::make(std::vector<Ref<>> items) {
  return newArray(cls(), std::move(items));
}

Ref<NSArray> NSArray::of(std::initializer_list<id> items) {
  return make(std::vector<Ref<>>(items.begin(), items.end()));
}

// The pointer returned is borrowed: it stays good while the array, or someone else, holds the
// object.
id NSArray::at(NSUInteger i) const {
  if (i >= items.size()) {
    raiseIndexBeyondBounds(const_cast<NSArray*>(this), "objectAtIndex:"_sel, i, items.size());
  }
  return items[i].get();
}

// With duplicates the lowest index wins. Nil is answered at once, as no element can match it.
NSUInteger NSArray::indexOf(id obj) const {
  if (!obj) return NSNotFound;
  for (size_t i = 0; i < items.size(); ++i) {
    if (foundation::objectsEqual(items[i].get(), obj)) return i;
  }
  return NSNotFound;
}

bool NSArray::equals(const NSArray* other) const {
  // Equal sizes also make it valid to index both lists with the same i below.
  if (!other || other->items.size() != items.size()) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!foundation::objectsEqual(items[i].get(), other->items[i].get())) return false;
  }
  return true;
}

// The bounds test also covers reading at the end position, which raises the same error as a change
// during enumeration.
id NSArray::iterator::operator*() const {
  if (a_->mutations != mutations_ || i_ >= a_->items.size()) {
    foundation::raiseMutatedWhileEnumerated(a_);
  }
  return a_->items[i_].get();
}

NSArray::iterator& NSArray::iterator::operator++() {
  // A range-for steps before it tests for the end, so a change made in the loop body is caught
  // here even on the last pass.
  if (a_->mutations != mutations_) foundation::raiseMutatedWhileEnumerated(a_);
  ++i_;
  return *this;
}

// NSMutableArray --------------------------------------------------------------

Class NSMutableArray::cls() {
  static Class c = foundation::classNamed("NSMutableArray");
  return c;
}

Ref<NSMutableArray> NSMutableArray::make(std::vector<Ref<>> items) {
  // The cast down holds because newArray was given the mutable class.
  return ref_cast<NSMutableArray>(newArray(cls(), std::move(items)));
}

void NSMutableArray::add(id obj) {
  if (!obj) raiseNil(this, "addObject:");
  items.emplace_back(obj);
  ++mutations;
}

void NSMutableArray::insert(id obj, NSUInteger i) {
  if (!obj) raiseNil(this, "insertObject:atIndex:");
  // The end is a valid place to insert, so the bound is one more than the size: with 3 items, 0 to
  // 3 are accepted and 4 raises.
  if (i > items.size())
    raiseIndexBeyondBounds(this, "insertObject:atIndex:"_sel, i, items.size() + 1);
  items.emplace(items.begin() + static_cast<ptrdiff_t>(i), obj);
  ++mutations;
}

void NSMutableArray::removeAt(NSUInteger i) {
  if (i >= items.size()) raiseIndexBeyondBounds(this, "removeObjectAtIndex:"_sel, i, items.size());
  // Released after the array is consistent again, since a dealloc may look at it.
  Ref<> gone = std::move(items[i]);
  items.erase(items.begin() + static_cast<ptrdiff_t>(i));
  ++mutations;
}

// Removes every element equal to obj, not just the first. Removing a from [a, b, a, c] leaves [b,
// c] and counts as one mutation.
void NSMutableArray::remove(id obj) {
  if (!obj) return;
  // Holds the removed references until the method returns, so deallocs run on a finished array,
  // and obj stays alive through the search even if the array was its last owner.
  std::vector<Ref<>> gone;
  // The stable form keeps the remaining elements in their order and gathers the matches at the
  // end.
  auto keep = std::stable_partition(items.begin(), items.end(), [&](const Ref<>& item) {
    return !foundation::objectsEqual(item.get(), obj);
  });
  // Nothing matched, so mutations stays as it is and a running enumeration can go on.
  if (keep == items.end()) return;
  gone.assign(std::make_move_iterator(keep), std::make_move_iterator(items.end()));
  items.erase(keep, items.end());
  ++mutations;
}

void NSMutableArray::removeAll() {
  // The swap empties the array before the old elements are released, so a dealloc that looks at it
  // sees no items.
  std::vector<Ref<>> gone;
  gone.swap(items);
  ++mutations;
}

void NSMutableArray::replace(NSUInteger i, id obj) {
  if (!obj) raiseNil(this, "replaceObjectAtIndex:withObject:");
  if (i >= items.size()) {
    raiseIndexBeyondBounds(this, "replaceObjectAtIndex:withObject:"_sel, i, items.size());
  }
  // The new reference is taken before the old one is dropped, so putting an object in its own
  // place can't free it. The old one is released on return, after the count has gone up.
  Ref<> gone = std::exchange(items[i], Ref<>(obj));
  ++mutations;
}

// Both indexes are checked before anything moves, so a bad one leaves the array untouched. Equal
// indexes change no order but still count as a mutation.
void NSMutableArray::exchange(NSUInteger i, NSUInteger j) {
  SEL cmd = "exchangeObjectAtIndex:withObjectAtIndex:"_sel;
  if (i >= items.size()) raiseIndexBeyondBounds(this, cmd, i, items.size());
  if (j >= items.size()) raiseIndexBeyondBounds(this, cmd, j, items.size());
  std::swap(items[i], items[j]);
  ++mutations;
}

// NSArray must be built first, as NSMutableArray names it as superclass and inherits its reading
// methods. The type strings give the return type, self, the selector and then the arguments, and
// must match the C++ function: insertObject is "v@:@Q", returning nothing and taking an object and
// an index.
void foundation::registerArrays() {
  const char* kEnumerate = "Q@:^{?=Q^@^Q[5Q]}^@Q";
  ClassBuilder("NSArray", "NSObject")
      .storage<NSArray>()
      .classMethod<&arrayEmpty>("array", "@@:")
      .classMethod<&arrayWithObject>("arrayWithObject:", "@@:@")
      .classMethod<&arrayWithArray>("arrayWithArray:", "@@:@")
      .classMethod<&arrayWithObjectsCount>("arrayWithObjects:count:", "@@:^@Q")
      .method<&count>("count", "Q@:")
      .method<&objectAtIndex>("objectAtIndex:", "@@:Q")
      .method<&objectAtIndex>("objectAtIndexedSubscript:", "@@:Q")
      .method<&firstObject>("firstObject", "@@:")
      .method<&lastObject>("lastObject", "@@:")
      .method<&indexOfObject>("indexOfObject:", "Q@:@")
      .method<&indexOfObjectIdenticalTo>("indexOfObjectIdenticalTo:", "Q@:@")
      .method<&containsObject>("containsObject:", "B@:@")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&isEqual>("isEqualToArray:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .method<&description>("description", "@@:")
      .method<&Copies::copyImmutable>("copyWithZone:", "@@:^v")
      .method<&Copies::mutableCopy>("mutableCopyWithZone:", "@@:^v")
      .method<&countByEnumerating>("countByEnumeratingWithState:objects:count:", kEnumerate)
      .build();
  // Only the changing methods are added here, apart from copyWithZone:, which replaces the
  // inherited one.
  ClassBuilder("NSMutableArray", "NSArray")
      .storage<NSMutableArray>()
      .classMethod<&arrayWithCapacity>("arrayWithCapacity:", "@@:Q")
      .method<&Copies::copyMutable>("copyWithZone:", "@@:^v")
      .method<&addObject>("addObject:", "v@:@")
      .method<&insertObject>("insertObject:atIndex:", "v@:@Q")
      .method<&removeObjectAtIndex>("removeObjectAtIndex:", "v@:Q")
      .method<&removeObject>("removeObject:", "v@:@")
      .method<&removeLastObject>("removeLastObject", "v@:")
      .method<&removeAllObjects>("removeAllObjects", "v@:")
      .method<&replaceObject>("replaceObjectAtIndex:withObject:", "v@:Q@")
      .method<&exchangeObjects>("exchangeObjectAtIndex:withObjectAtIndex:", "v@:QQ")
      .method<&setObjectAtIndexedSubscript>("setObject:atIndexedSubscript:", "v@:@Q")
      .method<&addObjectsFromArray>("addObjectsFromArray:", "v@:@")
      .build();
}
