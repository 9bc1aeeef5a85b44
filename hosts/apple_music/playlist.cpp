// The queue edits that the playlist manager and the queue controller share.
#include <cstdint>

#include "dispatch/dispatch.h"
#include "hosts/apple_music/classes.h"
#include "hosts/kit/queue_vector.h"

namespace apple_music {
namespace {
constexpr uint64_t kShuffleSeed = 0xC2B2AE3D27D4EB4Full;

// Puts the current index back on `item` (or -1 when it is gone).
void follow(Playlist& p, id item) {
  p.current = item ? hosts::queue::indexOfIdentical(p.items, item) : -1;
}
}  // namespace

bool removeFromPlaylist(Playlist& p, NSInteger index) {
  if (!hosts::queue::isIndex(p.items, index)) return false;
  Ref<> current = hosts::queue::at(p.items, p.current);
  NSInteger oldIndex = p.current;
  p.items.erase(p.items.begin() + index);
  if (index == oldIndex) {
    // The item after the removed one plays; at the end of the queue nothing does.
    p.current = oldIndex < hosts::queue::count(p.items) ? oldIndex : -1;
  } else {
    follow(p, current);
  }
  return true;
}

bool moveInPlaylist(Playlist& p, NSInteger from, NSInteger to) {
  if (!hosts::queue::isMove(p.items, from, to)) return false;
  Ref<> current = hosts::queue::at(p.items, p.current);
  Ref<> item = p.items[static_cast<size_t>(from)];
  p.items.erase(p.items.begin() + from);
  p.items.insert(p.items.begin() + to, item);
  follow(p, current);
  return true;
}

void insertIntoPlaylist(Playlist& p, id item, NSInteger insertionType) {
  if (!item) return;
  NSInteger at =
      insertionType == kInsertAfterCurrent ? p.current + 1 : hosts::queue::count(p.items);
  Ref<> current = hosts::queue::at(p.items, p.current);
  p.items.insert(p.items.begin() + at, Ref<>(item));
  follow(p, current);
}

void shufflePlaylist(Playlist& p, bool on) {
  if (on == p.shuffled) return;
  Ref<> current = hosts::queue::at(p.items, p.current);
  if (on) {
    p.orderBeforeShuffle = p.items;
    hosts::queue::shuffle(p.items, p.current, kShuffleSeed);
  } else {
    p.items = hosts::queue::unshuffled(p.orderBeforeShuffle, p.items);
    p.orderBeforeShuffle.clear();
  }
  p.shuffled = on;
  follow(p, current);
}

void completeLater(Block* completion, id feeder) {
  if (!completion) return;
  Ref<Block> done(completion);
  Ref<> with(feeder);
  dispatch_async(dispatch_get_main_queue(),
                 std::function<void()>([done, with] { callBlock<void>(done, with.get()); }));
}

}  // namespace apple_music
