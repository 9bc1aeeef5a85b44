/*
 * Tests the object sets and the index sets, mostly by sending messages and comparing the answers
 * with tables. Set members have no promised order, so results are sorted before they are compared.
 * Errors are caught with raisedBy, which turns an exception into a name and a reason. The mutable
 * index set tests also look at the stored runs, because the same indexes could be held in a
 * different number of runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "foundation/Foundation.h"
#include "raises.h"

namespace {

Ref<NSString> S(const char* s) {
  return NSString::make(s);
}

// Works on description text, so two sets compare equal here whatever order they enumerate in.
std::vector<std::string> sortedTexts(NSSet* s) {
  std::vector<std::string> out;
  for (id item : *s) out.push_back(NSDescription(item));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(NSSets, CollapseEqualObjectsAndAnswerMembership) {
  Ref<NSArray> tracks =
      NSArray::of({S("a"), S("b"), S("a"), NSNumber::withLongLong(1), NSNumber::withBool(true)});
  Ref<NSSet> s = msgSend<Ref<NSSet>>(NSSet::cls(), "setWithArray:"_sel, tracks);
  ASSERT_TRUE(s);
  EXPECT_EQ(msgSend<NSUInteger>(s, "count"_sel), 3u);  // "a", "b", 1 (YES equals 1)
  struct Case {
    const char* name;
    Ref<> probe;
    bool member;
  };
  const Case kCases[] = {
      {"equal string", S("a"), true},
      {"other string", S("c"), false},
      {"number by value", NSNumber::withDouble(1.0), true},
      {"nil", Ref<>(), false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<BOOL>(s, "containsObject:"_sel, row.probe), row.member);
    // member: answers an object or nil, so its truth must match containsObject:. A nil probe is
    // simply no member and doesn't raise, unlike addObject: with nil.
    EXPECT_EQ(static_cast<bool>(msgSend<Ref<>>(s, "member:"_sel, row.probe)), row.member);
  }
  Ref<NSArray> all = msgSend<Ref<NSArray>>(s, "allObjects"_sel);
  EXPECT_EQ(all->count(), 3u);
  // Which member comes back is left open, so the test asks just that it belongs to the set.
  Ref<> any = msgSend<Ref<>>(s, "anyObject"_sel);
  EXPECT_TRUE(msgSend<BOOL>(s, "containsObject:"_sel, any));
  Ref<NSSet> empty = msgSend<Ref<NSSet>>(NSSet::cls(), "set"_sel);
  EXPECT_FALSE(msgSend<Ref<>>(empty, "anyObject"_sel));
  EXPECT_EQ(msgSend<Ref<NSSet>>(NSSet::cls(), "setWithArray:"_sel, nil)->count(), 0u);
}

TEST(NSSets, EqualityCopiesAndMutation) {
  Ref<NSSet> a = NSSet::of({S("x"), S("y")});
  Ref<NSSet> b = NSSet::of({S("y"), S("x")});
  EXPECT_TRUE(msgSend<BOOL>(a, "isEqual:"_sel, b));
  // Equal sets need equal hashes, so the hash can't depend on insertion order: x, y here against
  // y, x.
  EXPECT_EQ(msgSend<NSUInteger>(a, "hash"_sel), msgSend<NSUInteger>(b, "hash"_sel));
  EXPECT_FALSE(msgSend<BOOL>(a, "isEqualToSet:"_sel, NSSet::of({S("x")})));
  EXPECT_EQ(msgSend<Ref<>>(a, "copy"_sel).get(), static_cast<id>(a.get()));

  Ref<NSMutableSet> m = msgSend<Ref<NSMutableSet>>(a, "mutableCopy"_sel);
  ASSERT_TRUE(ns_cast<NSMutableSet>(m));
  msgSend(m, "addObject:"_sel, S("z"));
  msgSend(m, "addObject:"_sel, S("x"));  // already there
  msgSend(m, "removeObject:"_sel, S("y"));
  EXPECT_EQ(sortedTexts(m), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(sortedTexts(a), (std::vector<std::string>{"x", "y"}));
  // Copying a mutable set gives a separate immutable one, which keeps its two members when m is
  // emptied below.
  Ref<NSSet> frozen = msgSend<Ref<NSSet>>(m, "copy"_sel);
  EXPECT_EQ(object_getClass(frozen), NSSet::cls());
  msgSend(m, "removeAllObjects"_sel);
  EXPECT_EQ(frozen->count(), 2u);

  Raised r = raisedBy([&] { msgSend(m, "addObject:"_sel, nil); });
  EXPECT_EQ(r.name, "NSInvalidArgumentException");
  EXPECT_EQ(r.reason, "-[NSMutableSet addObject:]: object cannot be nil");
  // m was emptied above; without a member the loop below would not run its body and nothing would
  // raise.
  m->add(S("q"));
  Raised during = raisedBy([&] {
    // Adds a text not yet in the set, q! after q, so the set really changes while it is being
    // enumerated.
    for (id item : *m) m->add(NSStringWithFormat("%@!", item));
  });
  EXPECT_EQ(during.name, "NSGenericException");
}

TEST(NSSets, FastEnumerationVisitsEveryMember) {
  std::vector<Ref<>> items;
  for (int i = 0; i < 30; ++i) items.push_back(NSNumber::withLongLong(i));
  Ref<NSSet> s = NSSet::make(items);
  // A zeroed state marks the start; the same state goes into each later call until one answers 0.
  NSFastEnumerationState state{};
  id buffer[4];
  std::vector<long long> seen;
  // The buffer holds 4 of the 30 members, so the walk may take several calls. Items are read
  // through state.itemsPtr, since a collection may point it at its own storage instead of the
  // buffer.
  while (NSUInteger n = msgSend<NSUInteger>(s, "countByEnumeratingWithState:objects:count:"_sel,
                                            &state, static_cast<id*>(buffer), 4UL)) {
    for (NSUInteger k = 0; k < n; ++k) seen.push_back(static_cast<NSNumber*>(state.itemsPtr[k])->i);
  }
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(seen.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(seen[i], i);
}

TEST(NSIndexSets, HoldIndexesAndRanges) {
  struct Case {
    const char* name;
    Ref<NSIndexSet> set;
    std::vector<NSUInteger> members;
    NSUInteger first;
  };
  Class cls = NSIndexSet::cls();
  // A range is a start and a length: 2 and 3 give 2, 3, 4. With length 0 there is no first index,
  // so the answer is NSNotFound and not the start, 9.
  const Case kCases[] = {
      {"empty", msgSend<Ref<NSIndexSet>>(cls, "indexSet"_sel), {}, NSNotFound},
      {"one index", msgSend<Ref<NSIndexSet>>(cls, "indexSetWithIndex:"_sel, 4UL), {4}, 4},
      {"range",
       msgSend<Ref<NSIndexSet>>(cls, "indexSetWithIndexesInRange:"_sel, NSMakeRange(2, 3)),
       {2, 3, 4},
       2},
      {"empty range",
       msgSend<Ref<NSIndexSet>>(cls, "indexSetWithIndexesInRange:"_sel, NSMakeRange(9, 0)),
       {},
       NSNotFound},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.set);
    EXPECT_EQ(msgSend<NSUInteger>(row.set, "count"_sel), row.members.size());
    EXPECT_EQ(msgSend<NSUInteger>(row.set, "firstIndex"_sel), row.first);
    EXPECT_EQ(row.set->indexes(), row.members);
    for (NSUInteger i = 0; i < 8; ++i) {
      bool expected = std::find(row.members.begin(), row.members.end(), i) != row.members.end();
      EXPECT_EQ(msgSend<BOOL>(row.set, "containsIndex:"_sel, i), expected) << i;
    }
  }
  // A huge range stays small and exact.
  Ref<NSIndexSet> huge =
      msgSend<Ref<NSIndexSet>>(cls, "indexSetWithIndexesInRange:"_sel, NSMakeRange(0, NSNotFound));
  EXPECT_EQ(huge->count(), NSNotFound);
  // The range covers 0 to NSNotFound - 1; NSNotFound itself means "no index" and can't be a
  // member.
  EXPECT_TRUE(huge->contains(NSNotFound - 1));
  EXPECT_FALSE(huge->contains(NSNotFound));
  // The same length from start 1 would end on NSNotFound itself, one past the highest index.
  Raised r = raisedBy([&] {
    (void)msgSend<Ref<>>(cls, "indexSetWithIndexesInRange:"_sel, NSMakeRange(1, NSNotFound));
  });
  EXPECT_EQ(r.name, "NSRangeException");
}

TEST(NSMutableIndexSets, MergeAndSplitRuns) {
  struct Case {
    const char* name;
    std::function<void(NSMutableIndexSet*)> edit;
    std::vector<NSUInteger> members;
    size_t runs;
  };
  // A run is a stretch of consecutive indexes. In the bridging row the range covers 2 to 6 and
  // touches the runs at 1 and 7, so three pieces become one. Removing 2 from 0 to 4 leaves 0 to 1
  // and 3 to 4.
  const Case kCases[] = {
      {"adjacent indexes merge",
       [](NSMutableIndexSet* s) {
         msgSend(s, "addIndex:"_sel, 3UL);
         msgSend(s, "addIndex:"_sel, 5UL);
         msgSend(s, "addIndex:"_sel, 4UL);
       },
       {3, 4, 5},
       1},
      {"apart stay apart",
       [](NSMutableIndexSet* s) {
         msgSend(s, "addIndex:"_sel, 9UL);
         msgSend(s, "addIndex:"_sel, 1UL);
       },
       {1, 9},
       2},
      {"range bridging two runs",
       [](NSMutableIndexSet* s) {
         msgSend(s, "addIndex:"_sel, 1UL);
         msgSend(s, "addIndex:"_sel, 7UL);
         msgSend(s, "addIndexesInRange:"_sel, NSMakeRange(2, 5));
       },
       {1, 2, 3, 4, 5, 6, 7},
       1},
      {"removing splits a run",
       [](NSMutableIndexSet* s) {
         msgSend(s, "addIndexesInRange:"_sel, NSMakeRange(0, 5));
         msgSend(s, "removeIndex:"_sel, 2UL);
       },
       {0, 1, 3, 4},
       2},
      {"duplicates count once",
       [](NSMutableIndexSet* s) {
         msgSend(s, "addIndex:"_sel, 2UL);
         msgSend(s, "addIndex:"_sel, 2UL);
       },
       {2},
       1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSMutableIndexSet> s = NSMutableIndexSet::make();
    row.edit(s);
    EXPECT_EQ(s->indexes(), row.members);
    // indexes() could read the same with touching runs left unmerged, so the number of runs is
    // checked too.
    EXPECT_EQ(s->runs.size(), row.runs);
    EXPECT_EQ(msgSend<NSUInteger>(s, "count"_sel), row.members.size());
  }
  // Equality goes by members, not by mutability or insertion order.
  EXPECT_TRUE(
      msgSend<BOOL>(NSIndexSet::make({1, 2}), "isEqual:"_sel, NSMutableIndexSet::make({2, 1})));
}

}  // namespace
