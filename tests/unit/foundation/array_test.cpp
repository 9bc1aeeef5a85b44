/*
 * Exercises NSArray and NSMutableArray, mostly by sending selectors through msgSend and now and
 * then through the C++ methods. Small helpers build arrays of strings and turn them back into
 * std::string lists, so results compare by content. Errors are caught with raisedBy, which runs a
 * callable and gives back the name and reason of what it raised. The tests cover reading, bounds
 * and nil errors, edits, copying, enumeration and the printed form.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/Foundation.h"
#include "raises.h"

namespace {

// Two calls with the same text give equal but distinct objects, which the identity search below
// depends on.
Ref<NSString> S(const char* s) {
  return NSString::make(s);
}

// The array's items as their descriptions, for readable comparisons.
std::vector<std::string> texts(NSArray* a) {
  std::vector<std::string> out;
  for (id item : *a) out.push_back(NSDescription(item));
  return out;
}

// Builds a new array on each call, so a test may edit its own without touching another's.
Ref<NSMutableArray> abc() {
  return NSMutableArray::make({S("a"), S("b"), S("c")});
}

TEST(NSArrayMessages, ReadTheItems) {
  Ref<NSArray> a = NSArray::of({S("a"), S("b"), S("c")});
  EXPECT_EQ(msgSend<NSUInteger>(a, "count"_sel), 3u);
  EXPECT_EQ(msgSend<Ref<NSString>>(a, "objectAtIndex:"_sel, 1UL)->str(), "b");
  EXPECT_EQ(msgSend<Ref<NSString>>(a, "objectAtIndexedSubscript:"_sel, 2UL)->str(), "c");
  EXPECT_EQ(msgSend<Ref<NSString>>(a, "firstObject"_sel)->str(), "a");
  EXPECT_EQ(msgSend<Ref<NSString>>(a, "lastObject"_sel)->str(), "c");
  // Found by isEqual:, not identity.
  EXPECT_EQ(msgSend<NSUInteger>(a, "indexOfObject:"_sel, S("c")), 2u);
  EXPECT_EQ(msgSend<NSUInteger>(a, "indexOfObject:"_sel, S("z")), NSNotFound);
  // An equal "c" sits at index 2, but this argument is another object, so a search by pointer
  // finds nothing.
  EXPECT_EQ(msgSend<NSUInteger>(a, "indexOfObjectIdenticalTo:"_sel, S("c")), NSNotFound);
  // The value is the largest signed long, not the largest unsigned one, so it stays positive when
  // held in a signed integer. The error row that uses it as an index prints this same number.
  EXPECT_EQ(NSNotFound, static_cast<NSUInteger>(LONG_MAX));
  EXPECT_TRUE(msgSend<BOOL>(a, "containsObject:"_sel, S("a")));
  // Asking about nil is allowed and answers NO, whereas adding nil raises.
  EXPECT_FALSE(msgSend<BOOL>(a, "containsObject:"_sel, nil));

  Ref<NSArray> empty = msgSend<Ref<NSArray>>(NSArray::cls(), "array"_sel);
  EXPECT_EQ(empty->count(), 0u);
  // The first and last object of an empty array are nil; objectAtIndex: with 0 on an empty array
  // raises instead.
  EXPECT_FALSE(msgSend<Ref<>>(empty, "firstObject"_sel));
  EXPECT_FALSE(msgSend<Ref<>>(empty, "lastObject"_sel));
  Ref<NSArray> one = msgSend<Ref<NSArray>>(NSArray::cls(), "arrayWithObject:"_sel, S("x"));
  EXPECT_EQ(texts(one), std::vector<std::string>{"x"});
}

TEST(NSArrayErrors, RaiseAsTheRealClassesDo) {
  struct Case {
    const char* name;
    // The callables capture the arrays by reference, so those must be declared before the table
    // and outlive it.
    std::function<void()> run;
    const char* exception;
    const char* reason;
  };
  Ref<NSArray> a = NSArray::of({S("a"), S("b"), S("c")});
  Ref<NSArray> empty = NSArray::make();
  // The rows with bad edits share this one array. Their expected bounds hold just as long as no
  // row changes it: one stray insert would turn [0 .. 2] into [0 .. 3] for the rows after it.
  Ref<NSMutableArray> m = abc();
  // The upper bound in a reason depends on the operation. Reading, removing, replacing and
  // exchanging need an existing item, so with three items the range is [0 .. 2] and 3 already
  // fails. Inserting and setting by subscript also accept the index equal to the count, so their
  // range is [0 .. 3] and 4 is the first to fail. An empty array has no range to print and gets
  // its own wording. The method named is the one that was sent, and C++ at reports itself as
  // objectAtIndex:.
  const Case kCases[] = {
      {"objectAtIndex: past the end", [&] { (void)msgSend<Ref<>>(a, "objectAtIndex:"_sel, 3UL); },
       "NSRangeException", "-[NSArray objectAtIndex:]: index 3 beyond bounds [0 .. 2]"},
      {"subscript far out", [&] { (void)msgSend<Ref<>>(a, "objectAtIndexedSubscript:"_sel, 99UL); },
       "NSRangeException", "-[NSArray objectAtIndexedSubscript:]: index 99 beyond bounds [0 .. 2]"},
      {"NSNotFound as an index", [&] { (void)msgSend<Ref<>>(a, "objectAtIndex:"_sel, NSNotFound); },
       "NSRangeException",
       "-[NSArray objectAtIndex:]: index 9223372036854775807 beyond bounds [0 .. 2]"},
      {"empty array", [&] { (void)msgSend<Ref<>>(empty, "objectAtIndex:"_sel, 0UL); },
       "NSRangeException", "-[NSArray objectAtIndex:]: index 0 beyond bounds for empty array"},
      {"C++ at", [&] { (void)a->at(5); }, "NSRangeException",
       "-[NSArray objectAtIndex:]: index 5 beyond bounds [0 .. 2]"},
      {"insert past the end", [&] { msgSend(m, "insertObject:atIndex:"_sel, S("x"), 4UL); },
       "NSRangeException",
       "-[NSMutableArray insertObject:atIndex:]: index 4 beyond bounds [0 .. 3]"},
      {"remove past the end", [&] { msgSend(m, "removeObjectAtIndex:"_sel, 3UL); },
       "NSRangeException",
       "-[NSMutableArray removeObjectAtIndex:]: index 3 beyond bounds [0 .. 2]"},
      {"replace past the end",
       [&] { msgSend(m, "replaceObjectAtIndex:withObject:"_sel, 3UL, S("x")); }, "NSRangeException",
       "-[NSMutableArray replaceObjectAtIndex:withObject:]: index 3 beyond bounds [0 .. 2]"},
      {"exchange past the end",
       [&] { msgSend(m, "exchangeObjectAtIndex:withObjectAtIndex:"_sel, 0UL, 7UL); },
       "NSRangeException",
       "-[NSMutableArray exchangeObjectAtIndex:withObjectAtIndex:]: index 7 beyond bounds [0 .. "
       "2]"},
      {"subscript set past the end",
       [&] { msgSend(m, "setObject:atIndexedSubscript:"_sel, S("x"), 4UL); }, "NSRangeException",
       "-[NSMutableArray setObject:atIndexedSubscript:]: index 4 beyond bounds [0 .. 3]"},
      {"remove last of empty", [&] { msgSend(NSMutableArray::make(), "removeLastObject"_sel); },
       "NSRangeException",
       "-[NSMutableArray removeLastObject]: index 0 beyond bounds for empty array"},
      {"add nil", [&] { msgSend(m, "addObject:"_sel, nil); }, "NSInvalidArgumentException",
       "-[NSMutableArray addObject:]: object cannot be nil"},
      {"insert nil", [&] { msgSend(m, "insertObject:atIndex:"_sel, nil, 0UL); },
       "NSInvalidArgumentException",
       "-[NSMutableArray insertObject:atIndex:]: object cannot be nil"},
      {"replace with nil", [&] { msgSend(m, "replaceObjectAtIndex:withObject:"_sel, 0UL, nil); },
       "NSInvalidArgumentException",
       "-[NSMutableArray replaceObjectAtIndex:withObject:]: object cannot be nil"},
      {"arrayWithObject: nil",
       [&] { (void)msgSend<Ref<>>(NSArray::cls(), "arrayWithObject:"_sel, nil); },
       "NSInvalidArgumentException", "+[NSArray arrayWithObject:]: object cannot be nil"},
      {"C++ make with nil", [&] { (void)NSArray::make({Ref<>()}); }, "NSInvalidArgumentException",
       "+[NSArray array]: attempt to insert nil object"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Raised r = raisedBy(row.run);
    EXPECT_EQ(r.name, row.exception);
    EXPECT_EQ(r.reason, row.reason);
  }
  // A failed edit leaves the array as it was.
  EXPECT_EQ(texts(m), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(NSMutableArrayEdits, ChangeTheItems) {
  struct Case {
    const char* name;
    std::function<void(NSMutableArray*)> edit;
    std::vector<std::string> expected;
  };
  // Each expected list is what the edit makes of a, b, c. Index 3 equals the count, so both
  // inserting there and setting it by subscript append. In the last row the array is its own
  // source: it must add the three items it had at the start, giving six, and not chase its own
  // growing end.
  const Case kCases[] = {
      {"add",
       [](NSMutableArray* m) { msgSend(m, "addObject:"_sel, S("d")); },
       {"a", "b", "c", "d"}},
      {"insert at start",
       [](NSMutableArray* m) { msgSend(m, "insertObject:atIndex:"_sel, S("z"), 0UL); },
       {"z", "a", "b", "c"}},
      {"insert at end",
       [](NSMutableArray* m) { msgSend(m, "insertObject:atIndex:"_sel, S("z"), 3UL); },
       {"a", "b", "c", "z"}},
      {"remove at",
       [](NSMutableArray* m) { msgSend(m, "removeObjectAtIndex:"_sel, 1UL); },
       {"a", "c"}},
      {"remove equal objects",
       [](NSMutableArray* m) {
         m->add(S("a"));
         // The array is now a, b, c, a, and the argument is a third "a" object. Removal goes by
         // equality and takes out both matches, leaving b, c.
         msgSend(m, "removeObject:"_sel, S("a"));
       },
       {"b", "c"}},
      {"remove absent",
       [](NSMutableArray* m) { msgSend(m, "removeObject:"_sel, S("q")); },
       {"a", "b", "c"}},
      {"remove last", [](NSMutableArray* m) { msgSend(m, "removeLastObject"_sel); }, {"a", "b"}},
      {"remove all", [](NSMutableArray* m) { msgSend(m, "removeAllObjects"_sel); }, {}},
      {"replace",
       [](NSMutableArray* m) { msgSend(m, "replaceObjectAtIndex:withObject:"_sel, 2UL, S("C")); },
       {"a", "b", "C"}},
      {"exchange",
       [](NSMutableArray* m) {
         msgSend(m, "exchangeObjectAtIndex:withObjectAtIndex:"_sel, 0UL, 2UL);
       },
       {"c", "b", "a"}},
      {"subscript replace",
       [](NSMutableArray* m) { msgSend(m, "setObject:atIndexedSubscript:"_sel, S("B"), 1UL); },
       {"a", "B", "c"}},
      {"subscript append",
       [](NSMutableArray* m) { msgSend(m, "setObject:atIndexedSubscript:"_sel, S("d"), 3UL); },
       {"a", "b", "c", "d"}},
      {"add own items",
       [](NSMutableArray* m) { msgSend(m, "addObjectsFromArray:"_sel, m); },
       {"a", "b", "c", "a", "b", "c"}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // A new array for each row keeps the rows independent of their order.
    Ref<NSMutableArray> m = abc();
    row.edit(m);
    EXPECT_EQ(texts(m), row.expected);
  }
}

TEST(NSArrayCopies, ImmutableCopiesAreSharedMutableCopiesAreNot) {
  Ref<NSArray> a = NSArray::of({S("a")});
  // Nobody can change an immutable array, so copy may hand back the same object.
  EXPECT_EQ(msgSend<Ref<>>(a, "copy"_sel).get(), a.get());
  Ref<NSMutableArray> m = msgSend<Ref<NSMutableArray>>(a, "mutableCopy"_sel);
  ASSERT_TRUE(ns_cast<NSMutableArray>(m));
  // The mutable copy has its own list of items: adding here must leave the count of a at 1.
  m->add(S("b"));
  EXPECT_EQ(a->count(), 1u);
  Ref<NSArray> frozen = msgSend<Ref<NSArray>>(m, "copy"_sel);
  // The pointer is cast to the base class so that both sides have the same type. Copying a mutable
  // array has to give a separate object, of the plain NSArray class.
  EXPECT_NE(frozen.get(), static_cast<NSArray*>(m.get()));
  EXPECT_EQ(object_getClass(frozen), NSArray::cls());
  // An edit made after the copy must not show through in it: the copy keeps a, b while m goes on
  // to a, b, c.
  m->add(S("c"));
  EXPECT_EQ(texts(frozen), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(msgSend<BOOL>(frozen, "isEqual:"_sel, NSArray::of({S("a"), S("b")})));
  // Equality depends on order, and comparing with an object of another class answers NO and does
  // not raise.
  EXPECT_FALSE(msgSend<BOOL>(frozen, "isEqual:"_sel, NSArray::of({S("b"), S("a")})));
  EXPECT_FALSE(msgSend<BOOL>(frozen, "isEqual:"_sel, S("a")));
}

TEST(NSArrayEnumeration, FastEnumerationHandsOutEveryItemInBatches) {
  std::vector<Ref<>> items;
  for (int i = 0; i < 37; ++i) items.push_back(NSNumber::withLongLong(i));
  Ref<NSArray> a = NSArray::make(items);
  // Enumeration starts from a zeroed state. The same state goes into each call, as it carries the
  // position from one batch to the next.
  NSFastEnumerationState state{};
  // The 37 items outnumber the 16 slots and are no multiple of them, so filling the buffer would
  // take batches of 16, 16 and 5.
  id buffer[16];
  std::vector<long long> seen;
  unsigned long startMutations = 0;
  for (;;) {
    NSUInteger n = msgSend<NSUInteger>(a, "countByEnumeratingWithState:objects:count:"_sel, &state,
                                       static_cast<id*>(buffer), 16UL);
    if (n == 0) break;
    ASSERT_NE(state.mutationsPtr, nullptr);
    // The first batch fixes the mutation count to compare with. It must read the same after each
    // later batch, since a change is how a caller learns that the collection was edited.
    if (seen.empty()) startMutations = *state.mutationsPtr;
    EXPECT_EQ(*state.mutationsPtr, startMutations);
    // Items are read through itemsPtr and not from buffer, because the protocol lets a collection
    // point at its own storage.
    for (NSUInteger k = 0; k < n; ++k) seen.push_back(static_cast<NSNumber*>(state.itemsPtr[k])->i);
  }
  ASSERT_EQ(seen.size(), 37u);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(seen[i], i);
}

TEST(NSArrayEnumeration, MutatingDuringARangeForRaises) {
  Ref<NSMutableArray> m = abc();
  Raised r = raisedBy([&] {
    for (id item : *m) {
      (void)item;
      // Adding inside the loop changes the array under the enumeration; the loop must end with an
      // exception rather than go on to the new items.
      m->add(S("x"));
    }
  });
  EXPECT_EQ(r.name, "NSGenericException");
  EXPECT_EQ(r.reason, "*** Collection <NSMutableArray> was mutated while being enumerated.");
}

TEST(NSArrayDescription, ListsItems) {
  // Items stand on lines of their own, indented by four spaces, with a comma after each but the
  // last.
  EXPECT_EQ(NSDescription(NSArray::of({S("a"), NSNumber::withLongLong(2)})), "(\n    a,\n    2\n)");
  EXPECT_EQ(NSDescription(NSArray::make()), "(\n)");
}

}  // namespace
