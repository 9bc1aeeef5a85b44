// NSDictionary and NSMutableDictionary: the classes, their messages and the
// C++ interface.
#include "foundation/NSDictionary.h"

#include <string>

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/collection_methods.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

// The key as stored: a copy, so that changing the caller's object later
// cannot move the entry. Plain strings copy to themselves.
Ref<> keyCopy(id key) {
  // The test is for the exact class. An instance of a subclass, which could be mutable, still goes
  // through copy.
  if (object_getClass(key) == NSString::cls()) return key;
  return msgSend<Ref<>>(key, "copy"_sel);
}

// Names the receiver's actual class, for example "-[NSMutableDictionary setObject:forKey:]: key
// cannot be nil".
[[noreturn]] void raiseNil(id self, const char* sel, const char* what) {
  NSRaise(NSInvalidArgumentException, std::string("-[") + class_getName(object_getClass(self)) +
                                          " " + sel + "]: " + what + " cannot be nil");
}

// The one path by which single entries get in. It does not check for nil, so callers must have
// ruled out a nil key or object first.
void store(NSDictionary* d, id key, id obj) {
  Ref<> k = keyCopy(key);
  auto it = d->entries.find(k);
  // When an equal key is present, the stored key object stays and only the value changes; the
  // fresh copy in k is dropped.
  if (it != d->entries.end()) {
    // Released after the entry is updated, since a dealloc may look at the dictionary.
    Ref<> gone = std::exchange(it->second, Ref<>(obj));
  } else {
    d->entries.emplace(std::move(k), Ref<>(obj));
  }
  // Replacing a value counts as a change too, so a running enumeration raises even though no key
  // was added.
  ++d->mutations;
}

Ref<NSDictionary> newDictionary(Class cls, const std::vector<std::pair<id, id>>& pairs) {
  // All pairs are checked before anything is created, so a raise leaves no half-filled dictionary
  // behind. A pair with both parts nil is reported as a nil key.
  for (const auto& [k, v] : pairs) {
    if (!k || !v) {
      NSRaise(NSInvalidArgumentException, std::string("+[") + class_getName(cls) +
                                              " dictionary]: attempt to insert nil " +
                                              (k ? "object" : "key"));
    }
  }
  Ref<NSDictionary> d = ref_cast<NSDictionary>(class_createInstance(cls, 0));
  // Going through store makes the last duplicate win: the pairs (a, 1), (a, 2) leave a single
  // entry, a = 2.
  for (const auto& [k, v] : pairs) store(d.get(), k, v);
  return d;
}

Ref<NSDictionary> copyOf(Class cls, const NSDictionary* src) {
  Ref<NSDictionary> d = ref_cast<NSDictionary>(class_createInstance(cls, 0));
  // The keys were copied when they entered src, so the map can be taken over as it is. The copy is
  // shallow, with both dictionaries sharing the same objects. A null src gives an empty
  // dictionary.
  if (src) d->entries = src->entries;
  return d;
}

// Messages of NSDictionary ----------------------------------------------------

Ref<> dictionaryEmpty(Class self, SEL) {
  // self is the class that received the message, so the same function creates mutable instances
  // when sent to NSMutableDictionary.
  return newDictionary(self, {});
}
Ref<> dictionaryWithObjectForKey(Class self, SEL, id obj, id key) {
  // The message puts the object first, while pairs are key first, hence the swap.
  return newDictionary(self, {{key, obj}});
}
Ref<> dictionaryWithDictionary(Class self, SEL, id other) {
  return copyOf(self, ns_cast<NSDictionary>(other));
}
Ref<> dictionaryWithObjectsForKeys(Class self, SEL, id* objects, id* keys, NSUInteger count) {
  std::vector<std::pair<id, id>> pairs;
  pairs.reserve(count);
  // Both arrays must hold at least count elements. A nil in either one is caught later, by
  // newDictionary.
  for (NSUInteger i = 0; i < count; ++i) pairs.emplace_back(keys[i], objects[i]);
  return newDictionary(self, pairs);
}
NSUInteger count(NSDictionary* self, SEL) {
  return self->count();
}
Ref<> objectForKey(NSDictionary* self, SEL, id key) {
  return self->get(key);
}
Ref<> allKeys(NSDictionary* self, SEL) {
  return self->keys();
}
Ref<> allValues(NSDictionary* self, SEL) {
  return self->values();
}
BOOL isEqual(NSDictionary* self, SEL, id other) {
  return other == self || self->equals(ns_cast<NSDictionary>(other));
}
NSUInteger hash(NSDictionary* self, SEL) {
  // Equal dictionaries have equal counts, and the count does not depend on the order of entries.
  // All dictionaries of one size therefore share a hash, and isEqual: does the real work when they
  // are used as keys.
  return self->count();
}
Ref<> description(NSDictionary* self, SEL) {
  std::string s = "{\n";
  // Lines follow the map's own order, so two equal dictionaries may print their entries
  // differently.
  for (const auto& [k, v] : self->entries) {
    s += "    " + NSDescription(k) + " = " + NSDescription(v) + ";\n";
  }
  return NSString::make(s + "}");
}
using Copies = foundation::CopyMethods<NSDictionary, NSMutableDictionary, &copyOf>;
// Enumerates the keys.
NSUInteger countByEnumerating(NSDictionary* self, SEL, NSFastEnumerationState* state, id* buffer,
                              NSUInteger len) {
  // Hands out borrowed key pointers; the references stay with the entries.
  return foundation::enumerateBatch(self, self->entries, state, buffer, len,
                                    [](const auto& entry) { return entry.first.get(); });
}

// Messages of NSMutableDictionary ---------------------------------------------

Ref<> dictionaryWithCapacity(Class self, SEL, NSUInteger) {
  // The capacity is ignored, since the map grows as entries arrive.
  return newDictionary(self, {});
}
void setObjectForKey(NSMutableDictionary* self, SEL, id obj, id key) {
  // The arguments change places here, and set raises for nil ones.
  self->set(key, obj);
}
void setObjectForKeyedSubscript(NSMutableDictionary* self, SEL, id obj, id key) {
  // The key is checked before the object, so a nil key raises even when the nil object would have
  // meant a removal.
  if (!key) raiseNil(self, "setObject:forKeyedSubscript:", "key");
  if (!obj) {
    self->remove(key);
  } else {
    // Both arguments are known to be non-nil by now, and calling store directly keeps set's
    // selector name out of any error.
    store(self, key, obj);
  }
}
void removeObjectForKey(NSMutableDictionary* self, SEL, id key) {
  // The message raises for a nil key, whereas the C++ remove ignores one.
  if (!key) raiseNil(self, "removeObjectForKey:", "key");
  self->remove(key);
}
void removeAllObjects(NSMutableDictionary* self, SEL) {
  self->removeAll();
}
void addEntriesFromDictionary(NSMutableDictionary* self, SEL, id other) {
  NSDictionary* d = ns_cast<NSDictionary>(other);
  // Adding a dictionary to itself would change no entry but would still bump mutations and upset a
  // running enumeration. An argument that is not a dictionary is ignored.
  if (!d || d == self) return;
  for (const auto& [k, v] : d->entries) store(self, k, v);
}

}  // namespace

// NSDictionary ----------------------------------------------------------------

Class NSDictionary::cls() {
  static Class c = foundation::classNamed("NSDictionary");
  return c;
}

Ref<NSDictionary> NSDictionary::make(const std::vector<std::pair<id, id>>& pairs) {
  return newDictionary(cls(), pairs);
}

Ref<NSDictionary> NSDictionary::of(std::initializer_list<std::pair<id, id>> pairs) {
  return newDictionary(cls(), std::vector<std::pair<id, id>>(pairs));
}

id NSDictionary::get(id key) const {
  if (!key) return nil;
  // Lookups use the caller's key as it is: no copy is needed to compare.
  auto it = entries.find(key);
  // The entry holds the reference, so the pointer may dangle once the entry is replaced or
  // removed; keep a Ref to use it beyond that.
  return it == entries.end() ? nil : it->second.get();
}

Ref<NSArray> NSDictionary::keys() const {
  std::vector<Ref<>> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.first);
  return NSArray::make(std::move(out));
}

Ref<NSArray> NSDictionary::values() const {
  std::vector<Ref<>> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.second);
  return NSArray::make(std::move(out));
}

bool NSDictionary::equals(const NSDictionary* other) const {
  // With equal sizes and unique keys, checking one direction is enough: if each key here is found
  // in other, other has no room for an extra one.
  if (!other || other->entries.size() != entries.size()) return false;
  for (const auto& [k, v] : entries) {
    auto it = other->entries.find(k);
    if (it == other->entries.end() || !foundation::objectsEqual(v.get(), it->second.get()))
      return false;
  }
  return true;
}

id NSDictionary::iterator::operator*() const {
  // The check comes before it_ is touched, because an insert or erase since the loop began may
  // have left the map iterator invalid.
  if (d_->mutations != mutations_) foundation::raiseMutatedWhileEnumerated(d_);
  return it_->first.get();
}

NSDictionary::iterator& NSDictionary::iterator::operator++() {
  // A range-for steps after the loop body, so a change made in the body raises here, even on the
  // last pass, instead of advancing from an erased entry.
  if (d_->mutations != mutations_) foundation::raiseMutatedWhileEnumerated(d_);
  ++it_;
  return *this;
}

// NSMutableDictionary ---------------------------------------------------------

Class NSMutableDictionary::cls() {
  static Class c = foundation::classNamed("NSMutableDictionary");
  return c;
}

Ref<NSMutableDictionary> NSMutableDictionary::make(const std::vector<std::pair<id, id>>& pairs) {
  // newDictionary returns the base type, but the object was created from this class, so the cast
  // back holds.
  return ref_cast<NSMutableDictionary>(newDictionary(cls(), pairs));
}

void NSMutableDictionary::set(id key, id obj) {
  if (!key) raiseNil(this, "setObject:forKey:", "key");
  if (!obj) raiseNil(this, "setObject:forKey:", "object");
  store(this, key, obj);
}

void NSMutableDictionary::remove(id key) {
  if (!key) return;
  auto it = entries.find(key);
  // Removing an absent key leaves mutations alone, so it does not disturb a running enumeration.
  if (it == entries.end()) return;
  // Released after the entry is gone, since a dealloc may look at the dictionary.
  Ref<> goneKey = it->first;
  // The map's keys are const and can only be copied out, but the value can be moved. Holding the
  // key also keeps the argument alive when the caller passed the stored key itself, as borrowed
  // from an enumeration.
  Ref<> goneValue = std::move(it->second);
  entries.erase(it);
  ++mutations;
}

void NSMutableDictionary::removeAll() {
  // The swap empties the dictionary first. The old entries are released when gone goes out of
  // scope, so a dealloc that looks here finds an empty map and the new mutation count.
  Map gone;
  gone.swap(entries);
  ++mutations;
}

void foundation::registerDictionaries() {
  // The struct in this encoding is the fast enumeration state: a number, a pointer to objects, a
  // pointer to the mutation counter and five spare numbers.
  const char* kEnumerate = "Q@:^{?=Q^@^Q[5Q]}^@Q";
  ClassBuilder("NSDictionary", "NSObject")
      .storage<NSDictionary>()
      .classMethod<&dictionaryEmpty>("dictionary", "@@:")
      .classMethod<&dictionaryWithObjectForKey>("dictionaryWithObject:forKey:", "@@:@@")
      .classMethod<&dictionaryWithDictionary>("dictionaryWithDictionary:", "@@:@")
      .classMethod<&dictionaryWithObjectsForKeys>("dictionaryWithObjects:forKeys:count:",
                                                  "@@:^@^@Q")
      .method<&count>("count", "Q@:")
      .method<&objectForKey>("objectForKey:", "@@:@")
      .method<&objectForKey>("objectForKeyedSubscript:", "@@:@")
      .method<&allKeys>("allKeys", "@@:")
      .method<&allValues>("allValues", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&isEqual>("isEqualToDictionary:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .method<&description>("description", "@@:")
      .method<&Copies::copyImmutable>("copyWithZone:", "@@:^v")
      .method<&Copies::mutableCopy>("mutableCopyWithZone:", "@@:^v")
      .method<&countByEnumerating>("countByEnumeratingWithState:objects:count:", kEnumerate)
      .build();
  // Registered after its superclass, from which it inherits the reading messages. It replaces
  // copyWithZone: because a mutable receiver cannot stand in for its own copy.
  ClassBuilder("NSMutableDictionary", "NSDictionary")
      .storage<NSMutableDictionary>()
      .classMethod<&dictionaryWithCapacity>("dictionaryWithCapacity:", "@@:Q")
      .method<&Copies::copyMutable>("copyWithZone:", "@@:^v")
      .method<&setObjectForKey>("setObject:forKey:", "v@:@@")
      .method<&setObjectForKeyedSubscript>("setObject:forKeyedSubscript:", "v@:@@")
      .method<&removeObjectForKey>("removeObjectForKey:", "v@:@")
      .method<&removeAllObjects>("removeAllObjects", "v@:")
      .method<&addEntriesFromDictionary>("addEntriesFromDictionary:", "v@:@")
      .build();
}
