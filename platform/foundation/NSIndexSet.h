// NSIndexSet and NSMutableIndexSet: sets of unsigned indexes, kept as sorted
// runs so that a set of a huge range stays small.
//
//   Ref<NSIndexSet> s = msgSend<Ref<NSIndexSet>>(NSIndexSet::cls(),
//                           "indexSetWithIndexesInRange:"_sel, NSMakeRange(2, 3));   // 2, 3, 4
//   BOOL has = msgSend<BOOL>(s, "containsIndex:"_sel, 3UL);
//
// NSIndexSet messages: indexSet, indexSetWithIndex:, indexSetWithIndexesInRange:
// (a range past NSNotFound raises NSRangeException), containsIndex:, count,
// firstIndex and lastIndex (NSNotFound when empty), isEqual:,
// isEqualToIndexSet:, hash, description, copy, mutableCopy.
// NSMutableIndexSet adds: addIndex:, addIndexesInRange:, removeIndex:,
// removeAllIndexes.
//
//   NSIndexPath: a path of indexes, most often a row in a section.
//   Ref<NSIndexPath> p = msgSend<Ref<NSIndexPath>>(NSIndexPath::cls(),
//                            "indexPathForRow:inSection:"_sel, 4L, 0L);
// NSIndexPath messages: indexPathForRow:inSection:, indexPathForItem:inSection:,
// indexPathWithIndex:, row, item, section, length, indexAtPosition:
// (NSNotFound past the end), isEqual:, hash, compare:, description, copy.
#pragma once

#include <utility>
#include <vector>

#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "objc/message.h"

struct NSIndexSet : objc_object {
  // Sorted, disjoint, non-adjacent runs [first, last] (inclusive).
  std::vector<std::pair<NSUInteger, NSUInteger>> runs;

  static Class cls();
  static Ref<NSIndexSet> make(std::initializer_list<NSUInteger> indexes = {});
  bool contains(NSUInteger i) const;
  NSUInteger count() const;
  NSUInteger first() const { return runs.empty() ? NSNotFound : runs.front().first; }
  NSUInteger last() const { return runs.empty() ? NSNotFound : runs.back().second; }
  // The indexes in order (for tests and small sets).
  std::vector<NSUInteger> indexes() const;
  void addRun(NSUInteger first, NSUInteger last);
  void removeIndex(NSUInteger i);
};

struct NSMutableIndexSet : NSIndexSet {
  static Class cls();
  static Ref<NSMutableIndexSet> make(std::initializer_list<NSUInteger> indexes = {});
};

struct NSIndexPath : objc_object {
  std::vector<NSUInteger> path;  // section first, then row (or item)

  static Class cls();
  static Ref<NSIndexPath> make(std::vector<NSUInteger> path);
  static Ref<NSIndexPath> forRow(NSInteger row, NSInteger section) {
    return make({static_cast<NSUInteger>(section), static_cast<NSUInteger>(row)});
  }
  NSInteger row() const { return path.size() > 1 ? static_cast<NSInteger>(path[1]) : 0; }
  NSInteger section() const { return path.empty() ? 0 : static_cast<NSInteger>(path[0]); }
};
