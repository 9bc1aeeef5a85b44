// NSSet and NSMutableSet: unordered collections of distinct objects, compared
// with isEqual: and hash.
//
//   Ref<NSSet> s = msgSend<Ref<NSSet>>(NSSet::cls(), "setWithArray:"_sel, tracks);
//   BOOL has = msgSend<BOOL>(s, "containsObject:"_sel, track);
//   for (id item : *s) ...                      // borrowed items
//
// NSSet messages: set, setWithObject:, setWithArray:, count, containsObject:,
// member:, allObjects, anyObject (nil when empty), isEqual:, isEqualToSet:,
// hash, description, copy, mutableCopy, countByEnumeratingWithState:objects:count:.
// NSMutableSet adds: setWithCapacity:, addObject: (nil raises
// NSInvalidArgumentException), removeObject:, removeAllObjects,
// addObjectsFromArray:.
//
// Threading: an immutable set may be read from any thread; a mutable one
// belongs to one thread at a time.
#pragma once

#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "foundation/NSArray.h"
#include "foundation/NSDictionary.h"
#include "foundation/ns_cast.h"
#include "objc/message.h"

struct NSSet : objc_object {
  using Items = std::unordered_set<Ref<>, foundation::KeyHash, foundation::KeyEqual>;
  Items items;                  // the members; never nil
  unsigned long mutations = 0;  // bumped on every change (fast enumeration checks it)

  static Class cls();
  // A new immutable set; equal objects collapse to the first. Raises
  // NSInvalidArgumentException for a nil item.
  static Ref<NSSet> make(const std::vector<Ref<>>& items = {});
  static Ref<NSSet> of(std::initializer_list<id> items);

  NSUInteger count() const { return items.size(); }
  bool contains(id obj) const { return obj && items.find(obj) != items.end(); }
  Ref<NSArray> allObjects() const;

  class iterator {
   public:
    iterator(const NSSet* s, Items::const_iterator it) : s_(s), it_(it), mutations_(s->mutations) {}
    id operator*() const;
    iterator& operator++();
    bool operator!=(const iterator& o) const { return it_ != o.it_; }
    bool operator==(const iterator& o) const { return it_ == o.it_; }

   private:
    const NSSet* s_;
    Items::const_iterator it_;
    unsigned long mutations_;
  };
  iterator begin() const { return iterator(this, items.begin()); }
  iterator end() const { return iterator(this, items.end()); }
};

struct NSMutableSet : NSSet {
  static Class cls();
  static Ref<NSMutableSet> make(const std::vector<Ref<>>& items = {});
  void add(id obj);     // addObject:
  void remove(id obj);  // removeObject:
};
