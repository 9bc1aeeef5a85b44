// The play order of a simulated app: its items in the order they play, the
// index of the playing one, and the order from before shuffling.
//
//   hosts::PlayOrder order;
//   order.append({song1, song2, song3});
//   order.play(1);                        // song2 plays
//   order.insert(0, {song4});             // song2 still plays, now at index 2
//   PlayOrder::Change c = order.remove(2);
//   if (c.replaced) ...                   // another item (or none) plays now
//
// Every edit keeps the playing item current, wherever it goes. When the
// playing item itself is removed, the item that takes its place plays, or
// none past the end. An index out of range raises NSRangeException, worded
// as NSMutableArray words it, and changes nothing: a queue kept in an
// NSMutableArray fails that way in the app too, so a stand-in built on this
// is never more forgiving than the app. An app whose own method checks its
// argument first (and returns NO, or does nothing, say) checks with isIndex(),
// isInsertIndex() or isMove() before it edits, or edits with the try forms,
// which check so and do nothing where the plain forms would raise.
//
// Indexes are the apps' signed ones; -1 means "none".
//
// Threading: one thread at a time (the app's main thread, as a rule).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "foundation/ns_types.h"
#include "objc/objc.h"

namespace hosts {

class PlayOrder {
 public:
  using Items = std::vector<Ref<>>;

  // What an edit did to the playing item.
  struct Change {
    NSInteger before = -1;  // its index before the edit (-1: none played)
    NSInteger after = -1;   // its index after (-1: none plays)
    bool replaced = false;  // another item, or none, plays now
    // Whether the playing item's index or the item itself changed.
    bool moved() const { return replaced || before != after; }
  };

  // How a shuffle starts.
  enum class ShuffleStart {
    kCurrentFirst,  // the playing item goes first and keeps playing
    kFromTheTop,    // every item is shuffled and the first of the new order plays
                    // (when one played before)
  };

  PlayOrder() = default;
  explicit PlayOrder(Items items) : items_(std::move(items)) {}

  // Reading.
  const Items& items() const { return items_; }
  NSInteger count() const { return static_cast<NSInteger>(items_.size()); }
  bool empty() const { return items_.empty(); }
  NSInteger current() const { return current_; }
  // The playing item, or nil.
  id currentItem() const { return itemAt(current_); }
  // The item at i, or nil when there is none (as the apps' "next item" accessors answer).
  id itemAt(NSInteger i) const { return isIndex(i) ? items_[static_cast<size_t>(i)].get() : nil; }
  // The item at i; raises NSRangeException when there is none (objectAtIndex:).
  id at(NSInteger i) const;
  bool isIndex(NSInteger i) const { return i >= 0 && i < count(); }
  // Whether items can be inserted at i (0 to count()).
  bool isInsertIndex(NSInteger i) const { return i >= 0 && i <= count(); }
  // Whether moving the item at `from` to `to` moves one: both are indexes of
  // items and they differ.
  bool isMove(NSInteger from, NSInteger to) const {
    return isIndex(from) && isIndex(to) && from != to;
  }
  // The index of that very object (not an equal one), or -1.
  NSInteger indexOfIdentical(id item) const;
  bool shuffled() const { return shuffled_; }
  // The order shuffle on saved (empty while not shuffled).
  const Items& orderBeforeShuffle() const { return orderBefore_; }

  // Editing. Each raises NSRangeException for an index out of range.
  // Adds the items at i (0 to count()).
  Change insert(NSInteger i, std::span<const Ref<>> items);
  Change insert(NSInteger i, id item);
  Change append(std::span<const Ref<>> items) { return insert(count(), items); }
  Change append(id item) { return insert(count(), item); }
  // Moves the item at `from` to `to` (both indexes of items; equal: nothing moves).
  Change move(NSInteger from, NSInteger to);
  // Removes the item at i.
  Change remove(NSInteger i);
  // Replaces every item (the playing one stays current if it is among them).
  Change replaceAll(Items items);
  // Makes the item at i play.
  Change play(NSInteger i);
  // Makes none play.
  Change stop();
  // Shuffle on saves the order and reorders the items with a fixed,
  // repeatable shuffle (the same items and seed always shuffle the same way);
  // off restores the saved order, less what was removed since, then what was
  // added since. Asking for the state it is in does nothing.
  Change shuffle(bool on, uint64_t seed, ShuffleStart start = ShuffleStart::kCurrentFirst);

  // The same edits for an app whose method checks its arguments first: each
  // does nothing and gives nullopt where the plain form would raise (and a
  // move, also where `from` and `to` are the same).
  std::optional<Change> tryInsert(NSInteger i, std::span<const Ref<>> items);
  std::optional<Change> tryMove(NSInteger from, NSInteger to);
  std::optional<Change> tryRemove(NSInteger i);

 private:
  // The Change of an edit, with the playing item followed to where it went.
  Change follow(id before, NSInteger oldIndex);
  // Raises NSRangeException for index i of n items, as `selector` of NSMutableArray does.
  [[noreturn]] static void raiseBeyondBounds(const char* selector, NSInteger i, NSInteger n);

  Items items_;
  NSInteger current_ = -1;
  Items orderBefore_;
  bool shuffled_ = false;
};

}  // namespace hosts
