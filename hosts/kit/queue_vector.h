// What the simulated apps do to a play order kept as a vector of objects:
// counting, indexing, finding an object by identity, checking the indexes of a
// move or removal, a repeatable shuffle and undoing it. Indexes are the apps'
// signed ones; -1 means "none".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/ns_types.h"
#include "objc/objc.h"

namespace hosts::queue {

using Items = std::vector<Ref<>>;

inline NSInteger count(const Items& v) {
  return static_cast<NSInteger>(v.size());
}

// Whether i is the index of an element.
inline bool isIndex(const Items& v, NSInteger i) {
  return i >= 0 && i < count(v);
}

// The element at i, or nil when there is none.
inline id at(const Items& v, NSInteger i) {
  return isIndex(v, i) ? v[static_cast<size_t>(i)].get() : nil;
}

// The index of that very object (not an equal one), or -1.
inline NSInteger indexOfIdentical(const Items& v, id obj) {
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].get() == obj) return static_cast<NSInteger>(i);
  }
  return -1;
}

// Whether moving the element at `from` to `to` is a move: both are indexes of
// elements and they differ.
inline bool isMove(const Items& v, NSInteger from, NSInteger to) {
  return isIndex(v, from) && isIndex(v, to) && from != to;
}

// A fixed, repeatable shuffle: the same vector and seed always shuffle the
// same way. When `first` is an index, that element goes first (it keeps
// playing) and the rest follow shuffled; with -1 all of them are shuffled.
inline void shuffle(Items& v, NSInteger first, uint64_t seed) {
  size_t from = 0;
  if (isIndex(v, first)) {
    std::rotate(v.begin(), v.begin() + first, v.begin() + first + 1);
    from = 1;
  }
  uint64_t state = seed ^ v.size();
  for (size_t i = v.size(); i > from + 1; --i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    size_t j = from + static_cast<size_t>(state % (i - from));
    std::swap(v[i - 1], v[j]);
  }
}

// The order from before a shuffle, less what was removed since, then what was
// added since (in its present order).
inline Items unshuffled(const Items& before, const Items& now) {
  Items restored;
  for (const Ref<>& x : before) {
    if (indexOfIdentical(now, x) >= 0) restored.push_back(x);
  }
  for (const Ref<>& x : now) {
    if (indexOfIdentical(restored, x) < 0) restored.push_back(x);
  }
  return restored;
}

// Where the current element is after an edit: `before` (the element that was
// current, or nil) wherever it went; when it went, the element that took its
// place at `oldIndex`, or -1 (none) past the end.
inline NSInteger followCurrent(const Items& v, id before, NSInteger oldIndex) {
  if (!before) return oldIndex;
  NSInteger now = indexOfIdentical(v, before);
  if (now >= 0) return now;
  return oldIndex < count(v) ? oldIndex : -1;
}

// Turns shuffle on (the order is kept in `orderBefore`, the element at
// `first` goes first) or off (the order from before comes back, as
// unshuffled() makes it).
inline void setShuffled(Items& v, Items& orderBefore, bool on, NSInteger first, uint64_t seed) {
  if (on) {
    orderBefore = v;
    shuffle(v, first, seed);
  } else {
    v = unshuffled(orderBefore, v);
    orderBefore.clear();
  }
}

}  // namespace hosts::queue
