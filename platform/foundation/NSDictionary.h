// NSDictionary and NSMutableDictionary: maps from keys to objects, keys
// compared with isEqual: and hash. Keys are copied on insert (`copy`), so a
// key must answer copyWithZone: (strings and numbers do, returning themselves).
//
//   Ref<NSDictionary> d = NSDictionary::of({{"app"_ns, bundleId}, {"metadata"_ns, meta}});
//   Ref<> title = msgSend<Ref<>>(d, "objectForKey:"_sel, "title"_ns);  // nil when absent
//   Ref<NSMutableDictionary> m = NSMutableDictionary::make();
//   m->set("title"_ns, title);
//   for (id key : *d) ...                       // keys, borrowed
//
// NSDictionary messages: dictionary, dictionaryWithObject:forKey:,
// dictionaryWithDictionary:, count, objectForKey:, objectForKeyedSubscript:,
// allKeys, allValues, isEqual:, isEqualToDictionary:, hash, description, copy,
// mutableCopy, countByEnumeratingWithState:objects:count: (over keys),
// dictionaryWithContentsOfFile:, writeToFile:atomically: (see plist_files.h).
// NSMutableDictionary adds: setObject:forKey: (a nil object or key raises
// NSInvalidArgumentException), setObject:forKeyedSubscript: (a nil object
// removes the key), removeObjectForKey:, removeAllObjects,
// addEntriesFromDictionary:.
//
// Order of keys is unspecified, but allKeys and allValues list the entries
// in the same order. Mutating a dictionary while enumerating it raises
// NSGenericException.
//
// Threading: an immutable dictionary may be read from any thread; a mutable
// one belongs to one thread at a time.
#pragma once

#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "objc/message.h"

namespace foundation {
// Hashing and equality of keys by message; lookups may pass a borrowed id.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(const Ref<>& k) const { return objectHash(k.get()); }
  size_t operator()(id k) const { return objectHash(k); }
};
struct KeyEqual {
  using is_transparent = void;
  bool operator()(const Ref<>& a, const Ref<>& b) const { return objectsEqual(a.get(), b.get()); }
  bool operator()(id a, const Ref<>& b) const { return objectsEqual(a, b.get()); }
  bool operator()(const Ref<>& a, id b) const { return objectsEqual(a.get(), b); }
};
}  // namespace foundation

struct NSDictionary : objc_object {
  using Map = std::unordered_map<Ref<>, Ref<>, foundation::KeyHash, foundation::KeyEqual>;
  Map entries;                  // key (a copy of the key given) -> object; neither nil
  unsigned long mutations = 0;  // bumped on every change (fast enumeration checks it)

  static Class cls();
  // A new immutable dictionary; keys are copied. Raises
  // NSInvalidArgumentException for a nil key or object. A later duplicate
  // key replaces the earlier one.
  static Ref<NSDictionary> make(const std::vector<std::pair<id, id>>& pairs = {});
  static Ref<NSDictionary> of(std::initializer_list<std::pair<id, id>> pairs);

  NSUInteger count() const { return entries.size(); }
  // The object for key, borrowed; nil when absent (or when key is nil).
  id get(id key) const;
  Ref<NSArray> keys() const;
  Ref<NSArray> values() const;
  bool equals(const NSDictionary* other) const;

  // Iterates keys, borrowed; raises NSGenericException when the dictionary is
  // mutated during the loop.
  class iterator {
   public:
    iterator(const NSDictionary* d, Map::const_iterator it)
        : d_(d), it_(it), mutations_(d->mutations) {}
    id operator*() const;
    iterator& operator++();
    bool operator!=(const iterator& o) const { return it_ != o.it_; }
    bool operator==(const iterator& o) const { return it_ == o.it_; }

   private:
    const NSDictionary* d_;
    Map::const_iterator it_;
    unsigned long mutations_;
  };
  iterator begin() const { return iterator(this, entries.begin()); }
  iterator end() const { return iterator(this, entries.end()); }
};

struct NSMutableDictionary : NSDictionary {
  static Class cls();
  static Ref<NSMutableDictionary> make(const std::vector<std::pair<id, id>>& pairs = {});

  // setObject:forKey: (raises for a nil key or object; copies the key).
  void set(id key, id obj);
  // removeObjectForKey: (nothing happens when absent).
  void remove(id key);
  void removeAll();
};
