// The play order the simulated apps keep: edits keep the playing item
// current, and bad indexes raise as NSMutableArray does.
#include "hosts/kit/play_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "objc/exception.h"

namespace {

using hosts::PlayOrder;

// Items named a to e, and x and y for those put in later, made once so that
// identity can be checked.
struct Items {
  // Owns every item for the life of the table, which keeps the raw pointers from operator[] valid
  // while a test runs.
  std::map<std::string, Ref<>> byName;
  Items() {
    for (const char* n : {"a", "b", "c", "d", "e", "x", "y"}) byName[n] = NSString::make(n);
  }
  // at() throws for a name that was not made, where the map's own operator[] would add an empty
  // entry and could not be used in a const method.
  id operator[](const std::string& n) const { return byName.at(n).get(); }
  // "a b c" -> those items.
  PlayOrder::Items list(const std::string& names) const {
    PlayOrder::Items out;
    for (char c : names) {
      // Each character other than a space is one item, so names have to be single letters.
      if (c != ' ') out.push_back(byName.at(std::string(1, c)));
    }
    return out;
  }
  std::string names(const PlayOrder::Items& v) const {
    std::string out;
    for (const Ref<>& item : v) {
      for (const auto& [n, obj] : byName) {
        // Matches by address and not by text, so an equal copy of an item would not be recognised.
        // An item that is not in the map adds nothing and shows up as a missing name.
        if (obj.get() == item.get()) out += (out.empty() ? "" : " ") + n;
      }
    }
    return out;
  }
};

TEST(PlayOrder, EditsKeepThePlayingItemCurrent) {
  Items it;
  struct Row {
    const char* name;
    const char* start;  // the items
    NSInteger playing;  // the index playing before the edit (-1: none)
    std::function<PlayOrder::Change(PlayOrder&)> edit;
    const char* order;  // the items after
    const char* now;    // the item playing after ("" : none)
    // The playing index before and after the edit, with -1 when nothing plays.
    NSInteger before, after;
    // Tells whether the playing item changed, not its index. Removing b while it plays in "a b c"
    // keeps index 1 but sets this, as c is there now; inserting before b changes the index from 1
    // to 2 and leaves this false.
    bool replaced;
  };
  // An insert at or before the playing index pushes it back by the number of items: two items at 0
  // take it from 0 to 2. The target of a move is the index after the item has been taken out, so
  // move(0, 2) turns "a b c d" into "b c a d".
  const Row kCases[] = {
      {"insert before the playing item", "a b c", 1,
       [&](PlayOrder& o) { return o.insert(0, it["x"]); }, "x a b c", "b", 1, 2, false},
      {"insert at the playing item's place", "a b c", 1,
       [&](PlayOrder& o) { return o.insert(1, it["x"]); }, "a x b c", "b", 1, 2, false},
      {"insert after it", "a b c", 1, [&](PlayOrder& o) { return o.insert(2, it["x"]); }, "a b x c",
       "b", 1, 1, false},
      {"insert at the end", "a b c", 1, [&](PlayOrder& o) { return o.insert(3, it["x"]); },
       "a b c x", "b", 1, 1, false},
      {"insert several", "a b", 0,
       [&](PlayOrder& o) { return o.insert(0, std::span<const Ref<>>(it.list("x y"))); }, "x y a b",
       "a", 0, 2, false},
      {"append while none plays", "a", -1, [&](PlayOrder& o) { return o.append(it["x"]); }, "a x",
       "", -1, -1, false},
      {"move the playing item", "a b c d", 1, [&](PlayOrder& o) { return o.move(1, 3); }, "a c d b",
       "b", 1, 3, false},
      {"move another across it", "a b c d", 1, [&](PlayOrder& o) { return o.move(0, 2); },
       "b c a d", "b", 1, 0, false},
      {"move one onto itself", "a b c", 1, [&](PlayOrder& o) { return o.move(2, 2); }, "a b c", "b",
       1, 1, false},
      {"move after it", "a b c d", 1, [&](PlayOrder& o) { return o.move(3, 2); }, "a b d c", "b", 1,
       1, false},
      {"remove before it", "a b c", 2, [&](PlayOrder& o) { return o.remove(0); }, "b c", "c", 2, 1,
       false},
      {"remove after it", "a b c", 0, [&](PlayOrder& o) { return o.remove(2); }, "a b", "a", 0, 0,
       false},
      {"remove the playing item: the next one takes its place", "a b c", 1,
       [&](PlayOrder& o) { return o.remove(1); }, "a c", "c", 1, 1, true},
      {"remove the playing last item: none plays", "a b c", 2,
       [&](PlayOrder& o) { return o.remove(2); }, "a b", "", 2, -1, true},
      {"remove the only item", "a", 0, [&](PlayOrder& o) { return o.remove(0); }, "", "", 0, -1,
       true},
      {"play another", "a b c", 0, [&](PlayOrder& o) { return o.play(2); }, "a b c", "c", 0, 2,
       true},
      {"stop", "a b c", 1, [&](PlayOrder& o) { return o.stop(); }, "a b c", "", 1, -1, true},
      {"play the playing one", "a b c", 1, [&](PlayOrder& o) { return o.play(1); }, "a b c", "b", 1,
       1, false},
      {"replace all, keeping the playing item", "a b c", 1,
       [&](PlayOrder& o) { return o.replaceAll(it.list("c b")); }, "c b", "b", 1, 1, false},
      {"replace all without it", "a b c", 1,
       [&](PlayOrder& o) { return o.replaceAll(it.list("x y")); }, "x y", "", 1, -1, true},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    PlayOrder order(it.list(row.start));
    // A new order has nothing playing, so rows with -1 skip this call; play(-1) would raise.
    if (row.playing >= 0) order.play(row.playing);
    PlayOrder::Change c = row.edit(order);
    EXPECT_EQ(it.names(order.items()), row.order);
    // The current item is nil when nothing plays, and is then shown as the empty name.
    EXPECT_EQ(order.currentItem() ? it.names({Ref<>(order.currentItem())}) : "", row.now);
    EXPECT_EQ(c.before, row.before);
    EXPECT_EQ(c.after, row.after);
    // The Change has to agree with the order's own state, since a caller may rely on either.
    EXPECT_EQ(c.after, order.current());
    EXPECT_EQ(c.replaced, row.replaced);
  }
}

TEST(PlayOrder, BadIndexesRaiseAsNSMutableArrayDoesAndChangeNothing) {
  Items it;
  struct Row {
    const char* name;
    std::function<void(PlayOrder&)> edit;
    // A negative index is reported as the unsigned 64-bit value, so -1 reads 18446744073709551615,
    // which is 2^64 - 1.
    const char* reason;
  };
  // With three items an insert may go to 0 to 3, the other edits to 0 to 2. A move reports a bad
  // source as a read and a bad target as an insert; that insert is measured against the two items
  // left once the moved one is out, hence [0 .. 2] for move(0, 3).
  const Row kCases[] = {
      {"insert past the end", [&](PlayOrder& o) { o.insert(4, it["x"]); },
       "-[NSMutableArray insertObject:atIndex:]: index 4 beyond bounds [0 .. 3]"},
      {"insert before the start", [&](PlayOrder& o) { o.insert(-1, it["x"]); },
       "-[NSMutableArray insertObject:atIndex:]: index 18446744073709551615 beyond bounds [0 .. "
       "3]"},
      {"remove past the end", [&](PlayOrder& o) { o.remove(3); },
       "-[NSMutableArray removeObjectAtIndex:]: index 3 beyond bounds [0 .. 2]"},
      {"remove none", [&](PlayOrder& o) { o.remove(-1); },
       "-[NSMutableArray removeObjectAtIndex:]: index 18446744073709551615 beyond bounds [0 .. 2]"},
      {"move from past the end", [&](PlayOrder& o) { o.move(3, 0); },
       "-[NSMutableArray objectAtIndex:]: index 3 beyond bounds [0 .. 2]"},
      {"move to past the end", [&](PlayOrder& o) { o.move(0, 3); },
       "-[NSMutableArray insertObject:atIndex:]: index 3 beyond bounds [0 .. 2]"},
      {"play past the end", [&](PlayOrder& o) { o.play(3); },
       "-[NSMutableArray objectAtIndex:]: index 3 beyond bounds [0 .. 2]"},
      {"play none", [&](PlayOrder& o) { o.play(-1); },
       "-[NSMutableArray objectAtIndex:]: index 18446744073709551615 beyond bounds [0 .. 2]"},
      {"read past the end", [&](PlayOrder& o) { (void)o.at(3); },
       "-[NSMutableArray objectAtIndex:]: index 3 beyond bounds [0 .. 2]"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    PlayOrder order(it.list("a b c"));
    // Something has to be playing so that the last check can show that a refused edit leaves the
    // current index alone as well.
    order.play(1);
    // Both stay empty if nothing is raised, so the comparison with NSRangeException fails then
    // without a separate check.
    std::string name, reason;
    try {
      row.edit(order);
    } catch (const ObjCException& e) {
      name = e.name();
      reason = e.reason();
    }
    EXPECT_EQ(name, "NSRangeException");
    EXPECT_EQ(reason, row.reason);
    // Matters most for move(0, 3): its source is valid, yet the item must not be lost when the
    // target turns out to be bad.
    EXPECT_EQ(it.names(order.items()), "a b c");
    EXPECT_EQ(order.current(), 1);
  }
  // An empty array has no range to print, so the message takes another form.
  PlayOrder empty;
  try {
    empty.remove(0);
    // Reached only if remove returned normally.
    ADD_FAILURE() << "removing from an empty order raises";
  } catch (const ObjCException& e) {
    EXPECT_EQ(e.reason(),
              "-[NSMutableArray removeObjectAtIndex:]: index 0 beyond bounds for "
              "empty array");
  }
  EXPECT_EQ(empty.itemAt(0), nil) << "itemAt answers nil where at raises";
}

TEST(PlayOrder, ChecksForAnAppThatChecksBeforeItEdits) {
  Items it;
  PlayOrder order(it.list("a b c"));
  struct Row {
    const char* name;
    // The question is answered while the table is being built, against one shared order, which
    // works because these checks do not change it.
    bool answer, expected;
  };
  // Moving an item onto itself is not counted as a move, although the plain move accepts it and
  // leaves the order as it was. An app that asks first thus skips an edit without effect.
  const Row kCases[] = {
      {"insert at the start", order.isInsertIndex(0), true},
      {"insert at the end", order.isInsertIndex(3), true},
      {"insert past the end", order.isInsertIndex(4), false},
      {"insert before the start", order.isInsertIndex(-1), false},
      {"move forward", order.isMove(0, 2), true},
      {"move back", order.isMove(2, 1), true},
      {"move onto itself", order.isMove(1, 1), false},
      {"move to the end", order.isMove(0, 3), false},
      {"move from none", order.isMove(-1, 0), false},
  };
  for (const Row& row : kCases) EXPECT_EQ(row.answer, row.expected) << row.name;
}

TEST(PlayOrder, TryFormsDoNothingWhereThePlainFormsRaise) {
  Items it;
  struct Row {
    const char* name;
    std::function<std::optional<PlayOrder::Change>(PlayOrder&)> edit;
    // Also decides whether a Change is expected, so a row whose edit succeeds must end in an order
    // other than "a b c".
    const char* order;  // the items after ("a b c": nothing done)
    NSInteger current;  // the playing index after
  };
  // Named variables, because the span views x without owning it and the lambdas hold both by
  // reference; they have to last until the rows have run.
  Ref<> x(it["x"]);
  std::span<const Ref<>> one(&x, 1);
  // b is playing at index 1 in every row. Inserting at 0 puts it at 2, moving a from 0 to 2 puts
  // it at 0, and removing it lets c take over index 1.
  const Row kCases[] = {
      {"insert at the end", [&](PlayOrder& o) { return o.tryInsert(3, one); }, "a b c x", 1},
      {"insert at the start", [&](PlayOrder& o) { return o.tryInsert(0, one); }, "x a b c", 2},
      {"insert past the end", [&](PlayOrder& o) { return o.tryInsert(4, one); }, "a b c", 1},
      {"insert before the start", [&](PlayOrder& o) { return o.tryInsert(-1, one); }, "a b c", 1},
      {"move", [&](PlayOrder& o) { return o.tryMove(0, 2); }, "b c a", 0},
      {"move onto itself", [&](PlayOrder& o) { return o.tryMove(1, 1); }, "a b c", 1},
      {"move from past the end", [&](PlayOrder& o) { return o.tryMove(3, 0); }, "a b c", 1},
      {"move to past the end", [&](PlayOrder& o) { return o.tryMove(0, 3); }, "a b c", 1},
      {"move from none", [&](PlayOrder& o) { return o.tryMove(-1, 0); }, "a b c", 1},
      {"remove the playing item", [&](PlayOrder& o) { return o.tryRemove(1); }, "a c", 1},
      {"remove past the end", [&](PlayOrder& o) { return o.tryRemove(3); }, "a b c", 1},
      {"remove none", [&](PlayOrder& o) { return o.tryRemove(-1); }, "a b c", 1},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    PlayOrder order(it.list("a b c"));
    order.play(1);
    std::optional<PlayOrder::Change> c = row.edit(order);
    EXPECT_EQ(it.names(order.items()), row.order);
    EXPECT_EQ(order.current(), row.current);
    // True for the five rows that change the order. Moving an item onto itself counts as nothing
    // done, so it gives no Change, unlike the plain move.
    bool done = std::string(row.order) != "a b c";
    // Has to stop the test on a mismatch, because the Change is read right after.
    ASSERT_EQ(c.has_value(), done);
    if (done) {
      EXPECT_EQ(c->after, row.current);
    }
  }
}

TEST(PlayOrder, ShuffleKeepsThePlayingItemAndOffRestoresTheOrder) {
  Items it;
  // Fixed, so that each run gives the same shuffle and the checks on its result are repeatable.
  constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ull;
  PlayOrder order(it.list("a b c d e"));
  order.play(2);
  order.shuffle(true, kSeed);
  EXPECT_TRUE(order.shuffled());
  EXPECT_EQ(order.current(), 0) << "the playing item goes first";
  EXPECT_EQ(order.currentItem(), it["c"]);
  EXPECT_EQ(it.names(order.orderBeforeShuffle()), "a b c d e");
  // "c a b d e" is what moving c to the front alone would give. A shuffle can produce that order
  // by chance, so this check depends on the seed above.
  EXPECT_NE(it.names(order.items()), "c a b d e") << "the others are shuffled";
  std::string shuffled = it.names(order.items());
  // The other seed would probably give another order if the items were shuffled again, which makes
  // a second shuffle visible.
  PlayOrder::Change again = order.shuffle(true, kSeed + 1);
  EXPECT_FALSE(again.moved());
  EXPECT_EQ(it.names(order.items()), shuffled) << "shuffling a shuffled order does nothing";

  // Edits while shuffled: off brings back the old order less what went, then what came.
  order.remove(order.indexOfIdentical(it["d"]));
  // x was not there before the shuffle, so it has no old place to return to and must come last
  // when shuffle goes off.
  order.append(it["x"]);
  // The old order "a b c d e" loses d and gains x, which gives "a b c e x". The playing c returns
  // to index 2 and is still the same item, so nothing is replaced.
  PlayOrder::Change off = order.shuffle(false, kSeed);
  EXPECT_FALSE(order.shuffled());
  EXPECT_EQ(it.names(order.items()), "a b c e x");
  EXPECT_EQ(order.currentItem(), it["c"]);
  EXPECT_EQ(off.after, 2);
  EXPECT_FALSE(off.replaced);
  // The saved order is dropped once it has been restored, so it cannot be mistaken for a shuffle
  // still in force.
  EXPECT_TRUE(order.orderBeforeShuffle().empty());

  // The same items and seed shuffle the same way.
  PlayOrder same(it.list("a b c d e"));
  // The playing item is part of the input as it goes first, so the same one has to play here for
  // the results to agree.
  same.play(2);
  same.shuffle(true, kSeed);
  EXPECT_EQ(it.names(same.items()), shuffled);
}

TEST(PlayOrder, ShuffleFromTheTopPlaysTheFirstItem) {
  Items it;
  PlayOrder order(it.list("a b c d e"));
  order.play(3);
  // In this mode the playing item gets no special place: the order is shuffled and whichever item
  // comes out first is played.
  PlayOrder::Change c = order.shuffle(true, 7, PlayOrder::ShuffleStart::kFromTheTop);
  EXPECT_EQ(order.current(), 0);
  EXPECT_EQ(c.after, 0);
  // d may happen to land first itself and then simply goes on playing, so the expected value is
  // worked out from the result.
  EXPECT_EQ(c.replaced, order.currentItem() != it["d"]);
  std::string names = it.names(order.items());
  // Sorts the characters of the text, not the names; the four separating spaces come before the
  // letters, which explains the expected string.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, "    abcde") << "the same items";

  // Starting from the top applies only when something was playing: with -1 before the shuffle, the
  // index is still -1 after it.
  PlayOrder none(it.list("a b c"));
  none.shuffle(true, 7, PlayOrder::ShuffleStart::kFromTheTop);
  EXPECT_EQ(none.current(), -1) << "nothing starts playing";
}

}  // namespace
