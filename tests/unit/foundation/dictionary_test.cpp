/*
 * Exercises NSDictionary and NSMutableDictionary through msgSend and through the C++ get, set and
 * remove. Most tests begin with a small dictionary, apply one edit or lookup, and compare the
 * printed form of what a key then gives. Together they set out how keys are matched, where nil is
 * allowed, that keys are copied on insertion, how copies and equality behave, and that enumeration
 * reaches each key once and raises if the dictionary changes meanwhile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "foundation/Foundation.h"
#include "raises.h"

namespace {

Ref<NSString> S(const char* s) {
  return NSString::make(s);
}
// Turns a missing object into the word "nil", so the tables can expect absence and content in the
// same column. A stored string "nil" would look the same, so the tests must not use one.
std::string text(id obj) {
  return obj ? NSDescription(obj) : "nil";
}

// The expected counts in the edit tests start from these two entries.
Ref<NSMutableDictionary> sample() {
  return NSMutableDictionary::make({{"title"_ns, S("So What")}, {"subtitle"_ns, S("Miles")}});
}

TEST(NSDictionaryMessages, LookUpByEqualKeys) {
  Ref<NSDictionary> d =
      NSDictionary::of({{"title"_ns, S("So What")}, {NSNumber::withLongLong(3), S("three")}});
  EXPECT_EQ(msgSend<NSUInteger>(d, "count"_sel), 2u);
  struct Case {
    const char* name;
    Ref<> key;
    const char* expected;  // description of the object, or "nil"
  };
  // Keys match by equality, not by pointer or by how a number was made: 3 was stored from an
  // integer and is found with the double 3.0. For that, equal numbers must also hash alike.
  // Looking up nil gives nil, while storing or removing under a nil key raises.
  const Case kCases[] = {
      {"equal string, other object", S("title"), "So What"},
      {"literal", Ref<>("title"_ns), "So What"},
      {"number key by value", NSNumber::withDouble(3.0), "three"},
      {"absent", S("artwork"), "nil"},
      {"nil key", Ref<>(), "nil"},
  };
  // The two messages and the C++ get must agree on each key.
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(text(msgSend<Ref<>>(d, "objectForKey:"_sel, row.key)), row.expected);
    EXPECT_EQ(text(msgSend<Ref<>>(d, "objectForKeyedSubscript:"_sel, row.key)), row.expected);
    EXPECT_EQ(text(d->get(row.key)), row.expected);
  }
  Ref<NSDictionary> one = msgSend<Ref<NSDictionary>>(
      NSDictionary::cls(), "dictionaryWithObject:forKey:"_sel, S("v"), S("k"));
  EXPECT_EQ(text(one->get(S("k"))), "v");
}

TEST(NSDictionaryMessages, KeysAndValuesListTheSameEntriesInTheSameOrder) {
  Ref<NSMutableDictionary> d = NSMutableDictionary::make();
  // Each value is the number in its key, so k7 holds 7 and any pair can be checked by itself.
  for (int i = 0; i < 20; ++i) d->set(NSStringWithFormat("k%d", i), NSNumber::withLongLong(i));
  Ref<NSArray> keys = msgSend<Ref<NSArray>>(d, "allKeys"_sel);
  Ref<NSArray> values = msgSend<Ref<NSArray>>(d, "allValues"_sel);
  ASSERT_EQ(keys->count(), 20u);
  ASSERT_EQ(values->count(), 20u);
  for (NSUInteger i = 0; i < 20; ++i) {
    // No particular order is expected, just the same one in both lists: the key at i must belong
    // to the value at i.
    EXPECT_EQ(NSDescription(keys->at(i)), "k" + NSDescription(values->at(i)));
  }
}

TEST(NSMutableDictionaryEdits, SubscriptWithNilRemovesTheKey) {
  struct Case {
    const char* name;
    std::function<void(NSMutableDictionary*)> edit;
    const char* title;  // the title afterwards, or "nil"
    NSUInteger count;
  };
  // Nil as the object means removal when it is set by subscript, and does nothing if the key is
  // absent; setObject:forKey: raises for it instead. Replacing leaves the count at 2, adding makes
  // it 3, and removing makes it 1.
  const Case kCases[] = {
      {"subscript nil removes",
       [](NSMutableDictionary* d) {
         msgSend(d, "setObject:forKeyedSubscript:"_sel, nil, S("title"));
       },
       "nil", 1},
      {"subscript nil for an absent key does nothing",
       [](NSMutableDictionary* d) {
         msgSend(d, "setObject:forKeyedSubscript:"_sel, nil, S("nope"));
       },
       "So What", 2},
      {"subscript sets",
       [](NSMutableDictionary* d) {
         msgSend(d, "setObject:forKeyedSubscript:"_sel, S("Freddie"), S("title"));
       },
       "Freddie", 2},
      {"setObject:forKey: replaces",
       [](NSMutableDictionary* d) { msgSend(d, "setObject:forKey:"_sel, S("Blue"), "title"_ns); },
       "Blue", 2},
      {"setObject:forKey: adds",
       [](NSMutableDictionary* d) { msgSend(d, "setObject:forKey:"_sel, S("x"), S("artwork")); },
       "So What", 3},
      {"removeObjectForKey:",
       [](NSMutableDictionary* d) { msgSend(d, "removeObjectForKey:"_sel, S("title")); }, "nil", 1},
      {"remove absent",
       [](NSMutableDictionary* d) { msgSend(d, "removeObjectForKey:"_sel, S("zzz")); }, "So What",
       2},
      {"removeAllObjects", [](NSMutableDictionary* d) { msgSend(d, "removeAllObjects"_sel); },
       "nil", 0},
      {"addEntriesFromDictionary:",
       [](NSMutableDictionary* d) {
         // One key exists and one is new, so the title is replaced and the count goes from 2 to 3.
         msgSend(d, "addEntriesFromDictionary:"_sel,
                 NSDictionary::of({{"title"_ns, S("New")}, {"extra"_ns, S("e")}}));
       },
       "New", 3},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSMutableDictionary> d = sample();
    row.edit(d);
    EXPECT_EQ(text(d->get("title"_ns)), row.title);
    EXPECT_EQ(d->count(), row.count);
  }
}

TEST(NSMutableDictionaryEdits, NilKeysAndObjectsRaise) {
  struct Case {
    const char* name;
    std::function<void(NSMutableDictionary*)> edit;
    const char* reason;
  };
  // The reason names the method that was sent and says whether the key or the object was nil. The
  // last row ignores its argument: there the raise comes from building a new dictionary.
  const Case kCases[] = {
      {"nil object",
       [](NSMutableDictionary* d) { msgSend(d, "setObject:forKey:"_sel, nil, S("k")); },
       "-[NSMutableDictionary setObject:forKey:]: object cannot be nil"},
      {"nil key", [](NSMutableDictionary* d) { msgSend(d, "setObject:forKey:"_sel, S("v"), nil); },
       "-[NSMutableDictionary setObject:forKey:]: key cannot be nil"},
      {"subscript nil key",
       [](NSMutableDictionary* d) { msgSend(d, "setObject:forKeyedSubscript:"_sel, S("v"), nil); },
       "-[NSMutableDictionary setObject:forKeyedSubscript:]: key cannot be nil"},
      {"remove nil key", [](NSMutableDictionary* d) { msgSend(d, "removeObjectForKey:"_sel, nil); },
       "-[NSMutableDictionary removeObjectForKey:]: key cannot be nil"},
      {"C++ make with nil object",
       [](NSMutableDictionary*) {
         (void)NSDictionary::of({{"k"_ns, nil}});
       },
       "+[NSDictionary dictionary]: attempt to insert nil object"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSMutableDictionary> d = sample();
    Raised r = raisedBy([&] { row.edit(d); });
    EXPECT_EQ(r.name, "NSInvalidArgumentException");
    EXPECT_EQ(r.reason, row.reason);
    // A refused edit must leave both entries in place, so the check for nil has to come before any
    // change.
    EXPECT_EQ(d->count(), 2u);
  }
}

TEST(NSMutableDictionaryKeys, AreCopiedOnInsert) {
  Ref<NSMutableArray> key = NSMutableArray::make({S("a")});
  Ref<NSMutableDictionary> d = NSMutableDictionary::make();
  // The dictionary keeps its own copy of the key, an array holding just "a". Had it kept the
  // caller's object, the add below would change the key's contents under the entry, and lookups by
  // the old contents would fail.
  d->set(key, S("value"));
  key->add(S("b"));  // changing the caller's object does not move the entry
  EXPECT_EQ(text(d->get(NSArray::of({S("a")}))), "value");
  // The caller's array is now a, b, which equals no stored key.
  EXPECT_EQ(text(d->get(key)), "nil");
  // An object that cannot be copied cannot be a key.
  Ref<> plain = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  Raised r = raisedBy([&] { d->set(plain, S("v")); });
  EXPECT_EQ(r.name, "NSInvalidArgumentException");
  EXPECT_NE(r.reason.find("copyWithZone:"), std::string::npos);
}

TEST(NSDictionaryCopies, AndEquality) {
  Ref<NSMutableDictionary> m = sample();
  Ref<NSDictionary> frozen = msgSend<Ref<NSDictionary>>(m, "copy"_sel);
  EXPECT_EQ(object_getClass(frozen), NSDictionary::cls());
  // C++ set takes the key first, the reverse of setObject:forKey:. The frozen copy must keep the
  // old title.
  m->set(S("title"), S("changed"));
  EXPECT_EQ(text(frozen->get(S("title"))), "So What");
  // Copying an immutable dictionary gives back the same object.
  EXPECT_EQ(msgSend<Ref<>>(frozen, "copy"_sel).get(), frozen.get());
  Ref<NSMutableDictionary> again = msgSend<Ref<NSMutableDictionary>>(frozen, "mutableCopy"_sel);
  EXPECT_TRUE(ns_cast<NSMutableDictionary>(again));
  // Equality compares the entries, so a mutable dictionary can equal an immutable one.
  EXPECT_TRUE(msgSend<BOOL>(again, "isEqual:"_sel, frozen));
  EXPECT_TRUE(msgSend<BOOL>(frozen, "isEqualToDictionary:"_sel, sample()));
  // These differ by the title changed above; against an object of another class the answer is NO,
  // without a raise.
  EXPECT_FALSE(msgSend<BOOL>(frozen, "isEqual:"_sel, m));
  EXPECT_FALSE(msgSend<BOOL>(frozen, "isEqual:"_sel, NSArray::make()));
}

TEST(NSDictionaryEnumeration, VisitsEveryKeyOnceAndRefusesMutation) {
  Ref<NSMutableDictionary> d = NSMutableDictionary::make();
  for (int i = 0; i < 40; ++i) d->set(NSNumber::withLongLong(i), S("v"));
  std::set<long long> viaRangeFor;
  for (id key : *d) viaRangeFor.insert(static_cast<NSNumber*>(key)->i);
  EXPECT_EQ(viaRangeFor.size(), 40u);

  NSFastEnumerationState state{};
  id buffer[7];
  // A multiset keeps repeats that a set would hide. Forty entries here, with the same distinct
  // keys as the range-for found, show that none was handed out twice or left out.
  std::multiset<long long> viaMessage;
  // A batch of 0 ends the loop. Seven does not divide 40, so full batches would leave a last one
  // of 5.
  while (NSUInteger n = msgSend<NSUInteger>(d, "countByEnumeratingWithState:objects:count:"_sel,
                                            &state, static_cast<id*>(buffer), 7UL)) {
    for (NSUInteger k = 0; k < n; ++k)
      viaMessage.insert(static_cast<NSNumber*>(state.itemsPtr[k])->i);
  }
  EXPECT_EQ(viaMessage.size(), 40u);
  EXPECT_EQ(std::set<long long>(viaMessage.begin(), viaMessage.end()), viaRangeFor);

  Raised r = raisedBy([&] {
    // Removing a key counts as a change, even though it is the key just visited.
    for (id key : *d) d->remove(key);
  });
  EXPECT_EQ(r.name, "NSGenericException");
}

}  // namespace
