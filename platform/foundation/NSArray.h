// NSArray and NSMutableArray: ordered collections of objects (never nil).
//
//   Ref<NSArray> a = NSArray::of({song1, song2});
//   for (id item : *a) ...                       // C++ range-for, borrowed items
//   id first = msgSend<Ref<>>(a, "objectAtIndex:"_sel, 0UL);
//   Ref<NSMutableArray> m = NSMutableArray::make();
//   m->add(song3);
//
// NSArray messages: array, arrayWithObject:, arrayWithArray:, count,
// objectAtIndex:, objectAtIndexedSubscript:, firstObject, lastObject,
// indexOfObject: (by isEqual:, NSNotFound when absent), indexOfObjectIdenticalTo:,
// containsObject:, isEqual:, isEqualToArray:, hash, description, copy,
// mutableCopy, countByEnumeratingWithState:objects:count:,
// arrayWithContentsOfFile:, writeToFile:atomically: (see plist_files.h).
// NSMutableArray adds: arrayWithCapacity:, addObject:, insertObject:atIndex:,
// removeObjectAtIndex:, removeObject:, removeLastObject, removeAllObjects,
// replaceObjectAtIndex:withObject:, exchangeObjectAtIndex:withObjectAtIndex:,
// setObject:atIndexedSubscript:, addObjectsFromArray:.
//
// Errors, as the real classes: an index out of range raises NSRangeException
// ("... index 5 beyond bounds [0 .. 2]"); a nil object raises
// NSInvalidArgumentException; mutating an array while enumerating it raises
// NSGenericException. Copying an immutable array retains it.
//
// Threading: an immutable array may be read from any thread; a mutable one
// belongs to one thread at a time.
#pragma once

#include <initializer_list>
#include <vector>

#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "objc/message.h"

struct NSArray : objc_object {
  std::vector<Ref<>> items;     // the elements, in order; never nil
  unsigned long mutations = 0;  // bumped on every change (fast enumeration checks it)

  static Class cls();
  // A new immutable array; raises NSInvalidArgumentException for a nil item.
  static Ref<NSArray> make(std::vector<Ref<>> items = {});
  static Ref<NSArray> of(std::initializer_list<id> items);

  NSUInteger count() const { return items.size(); }
  // Raises NSRangeException when i >= count().
  id at(NSUInteger i) const;
  id first() const { return items.empty() ? nil : items.front().get(); }
  id last() const { return items.empty() ? nil : items.back().get(); }
  // By isEqual:; NSNotFound when absent.
  NSUInteger indexOf(id obj) const;
  bool contains(id obj) const { return indexOf(obj) != NSNotFound; }
  bool equals(const NSArray* other) const;

  // Iterates borrowed items; raises NSGenericException when the array is
  // mutated during the loop.
  class iterator {
   public:
    iterator(const NSArray* a, size_t i) : a_(a), i_(i), mutations_(a->mutations) {}
    id operator*() const;
    iterator& operator++();
    bool operator!=(const iterator& o) const { return i_ != o.i_; }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const NSArray* a_;
    size_t i_;
    unsigned long mutations_;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, items.size()); }
};

struct NSMutableArray : NSArray {
  static Class cls();
  static Ref<NSMutableArray> make(std::vector<Ref<>> items = {});

  // Each raises as the message of the same name does.
  void add(id obj);                           // addObject:
  void insert(id obj, NSUInteger i);          // insertObject:atIndex:
  void removeAt(NSUInteger i);                // removeObjectAtIndex:
  void remove(id obj);                        // removeObject: (every equal object)
  void removeAll();                           // removeAllObjects
  void replace(NSUInteger i, id obj);         // replaceObjectAtIndex:withObject:
  void exchange(NSUInteger i, NSUInteger j);  // exchangeObjectAtIndex:withObjectAtIndex:
};

namespace foundation {
// isEqual: and hash as messages, with a direct path for Foundation's own
// value classes (used by arrays, dictionaries and sets).
bool objectsEqual(id a, id b);
NSUInteger objectHash(id obj);
// NSRangeException for index i of a collection of n items, as the real classes word it.
[[noreturn]] void raiseIndexBeyondBounds(id self, SEL cmd, NSUInteger i, NSUInteger n);
}  // namespace foundation
