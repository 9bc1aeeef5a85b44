/*
 * Keeps a list of items and the index of the playing one in step through every edit. Insert, move
 * and remove share one path: check the index, note the playing item, change the vector, then let
 * follow() find that item again by identity and describe the change. Replacing the list and
 * shuffling from the top settle the index themselves. Shuffle on saves the order it is about to
 * disturb, and shuffle off merges that order with the edits made since.
 */
#include "hosts/kit/play_order.h"

#include <string>

#include <algorithm>
#include <utility>

#include "foundation/NSException.h"

namespace hosts {
namespace {

// A fixed, repeatable shuffle: the same items and seed always shuffle the
// same way. When `first` is an index, that item goes first and the rest
// follow shuffled; with -1 all of them are shuffled.
void shuffleItems(PlayOrder::Items& v, NSInteger first, uint64_t seed) {
  size_t from = 0;
  if (first >= 0 && first < static_cast<NSInteger>(v.size())) {
    // Brings the chosen item to the front and shifts those ahead of it by one: [A B C D] with
    // first 2 becomes [C A B D].
    std::rotate(v.begin(), v.begin() + first, v.begin() + first + 1);
    from = 1;
  }
  uint64_t state = seed ^ v.size();
  // Goes from the end, swapping each place with one at or before it but never below `from`, so an
  // item put first stays there.
  for (size_t i = v.size(); i > from + 1; --i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    size_t j = from + static_cast<size_t>(state % (i - from));
    std::swap(v[i - 1], v[j]);
  }
}

NSInteger indexIn(const PlayOrder::Items& v, id item) {
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].get() == item) return static_cast<NSInteger>(i);
  }
  return -1;
}

// The order from before a shuffle, less what was removed since, then what was
// added since (in its present order).
PlayOrder::Items unshuffled(const PlayOrder::Items& before, const PlayOrder::Items& now) {
  // With before [A B C] and now [C D A], B is dropped and D goes last: [A C D].
  PlayOrder::Items restored;
  for (const Ref<>& x : before) {
    if (indexIn(now, x) >= 0) restored.push_back(x);
  }
  for (const Ref<>& x : now) {
    if (indexIn(restored, x) < 0) restored.push_back(x);
  }
  return restored;
}

}  // namespace

void PlayOrder::raiseBeyondBounds(const char* selector, NSInteger i, NSInteger n) {
  // NSMutableArray takes unsigned indexes: -1 arrives as the largest one.
  std::string where = std::string("-[NSMutableArray ") + selector + "]: index " +
                      std::to_string(static_cast<NSUInteger>(i));
  // An empty list needs its own wording, since n - 1 would give an upper bound of -1.
  if (n == 0) NSRaise(NSRangeException, where + " beyond bounds for empty array");
  NSRaise(NSRangeException, where + " beyond bounds [0 .. " + std::to_string(n - 1) + "]");
}

id PlayOrder::at(NSInteger i) const {
  if (!isIndex(i)) raiseBeyondBounds("objectAtIndex:", i, count());
  return items_[static_cast<size_t>(i)].get();
}

NSInteger PlayOrder::indexOfIdentical(id item) const {
  return indexIn(items_, item);
}

PlayOrder::Change PlayOrder::follow(id before, NSInteger oldIndex) {
  Change c{.before = oldIndex};
  // The item that played, wherever it went; when it went, the one that took
  // its place, or none past the end.
  if (before) {
    NSInteger now = indexIn(items_, before);
    // Removing playing item 2 of four leaves index 2 to its successor; removing playing item 3
    // leaves three items, so none plays.
    current_ = now >= 0 ? now : oldIndex < count() ? oldIndex : -1;
  }
  c.after = current_;
  // Compares objects, not indexes, because after a removal the same index can hold another item.
  c.replaced = itemAt(current_) != before;
  return c;
}

// The bound passed on is count() + 1, so with three items the message reads [0 .. 3].
PlayOrder::Change PlayOrder::insert(NSInteger i, std::span<const Ref<>> items) {
  // Checked as insertObject:atIndex: checks: the end itself is a place.
  if (i < 0 || i > count()) raiseBeyondBounds("insertObject:atIndex:", i, count() + 1);
  Ref<> before(currentItem());
  NSInteger oldIndex = current_;
  items_.insert(items_.begin() + i, items.begin(), items.end());
  return follow(before, oldIndex);
}

PlayOrder::Change PlayOrder::insert(NSInteger i, id item) {
  Ref<> one(item);
  return insert(i, std::span<const Ref<>>(&one, 1));
}

PlayOrder::Change PlayOrder::move(NSInteger from, NSInteger to) {
  if (!isIndex(from)) raiseBeyondBounds("objectAtIndex:", from, count());
  // Both indexes are checked before the erase, so a raise leaves the list whole.
  if (!isIndex(to)) raiseBeyondBounds("insertObject:atIndex:", to, count());
  Ref<> before(currentItem());
  NSInteger oldIndex = current_;
  Ref<> item = items_[static_cast<size_t>(from)];
  items_.erase(items_.begin() + from);
  // `to` counts in the list without the item: moving 0 to 2 in [A B C D] gives [B C A D].
  items_.insert(items_.begin() + to, item);
  return follow(before, oldIndex);
}

PlayOrder::Change PlayOrder::remove(NSInteger i) {
  if (!isIndex(i)) raiseBeyondBounds("removeObjectAtIndex:", i, count());
  Ref<> before(currentItem());
  NSInteger oldIndex = current_;
  items_.erase(items_.begin() + i);
  return follow(before, oldIndex);
}

PlayOrder::Change PlayOrder::replaceAll(Items items) {
  Ref<> before(currentItem());
  NSInteger oldIndex = current_;
  items_ = std::move(items);
  Change c{.before = oldIndex};
  // Unlike follow(), this does not fall back on the old index: if the playing item is not in the
  // new list, none plays.
  current_ = before ? indexOfIdentical(before) : -1;
  c.after = current_;
  c.replaced = itemAt(current_) != before.get();
  return c;
}

PlayOrder::Change PlayOrder::play(NSInteger i) {
  if (!isIndex(i)) raiseBeyondBounds("objectAtIndex:", i, count());
  Change c{.before = current_, .after = i};
  // The same object at another index counts as moved but not as replaced.
  c.replaced = itemAt(i) != currentItem();
  current_ = i;
  return c;
}

PlayOrder::Change PlayOrder::stop() {
  Change c{.before = current_, .after = -1, .replaced = current_ != -1};
  current_ = -1;
  return c;
}

PlayOrder::Change PlayOrder::shuffle(bool on, uint64_t seed, ShuffleStart start) {
  Ref<> before(currentItem());
  NSInteger oldIndex = current_;
  if (on == shuffled_) return {.before = oldIndex, .after = oldIndex};
  if (on) {
    // Must be copied before shuffleItems reorders the list in place, or there would be no order to
    // go back to.
    orderBefore_ = items_;
    NSInteger first = start == ShuffleStart::kCurrentFirst ? current_ : -1;
    shuffleItems(items_, first, seed);
  } else {
    items_ = unshuffled(orderBefore_, items_);
    orderBefore_.clear();
  }
  shuffled_ = on;
  // When nothing played, this is skipped and follow() leaves the index at -1, so shuffling does
  // not start playback.
  if (on && start == ShuffleStart::kFromTheTop && before) {
    current_ = 0;
    return {.before = oldIndex, .after = 0, .replaced = itemAt(0) != before.get()};
  }
  return follow(before, oldIndex);
}

std::optional<PlayOrder::Change> PlayOrder::tryInsert(NSInteger i, std::span<const Ref<>> items) {
  if (!isInsertIndex(i)) return std::nullopt;
  return insert(i, items);
}

std::optional<PlayOrder::Change> PlayOrder::tryMove(NSInteger from, NSInteger to) {
  if (!isMove(from, to)) return std::nullopt;
  return move(from, to);
}

std::optional<PlayOrder::Change> PlayOrder::tryRemove(NSInteger i) {
  if (!isIndex(i)) return std::nullopt;
  return remove(i);
}

}  // namespace hosts
