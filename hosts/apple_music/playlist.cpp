// The queue edits that the playlist manager and the queue controller share.
#include "dispatch/dispatch.h"
#include "hosts/apple_music/classes.h"

namespace apple_music {

void insertIntoPlaylist(hosts::PlayOrder& p, id item, NSInteger insertionType) {
  if (!item) return;
  p.insert(insertionType == kInsertAfterCurrent ? p.current() + 1 : p.count(), item);
}

void completeLater(Block* completion, id feeder) {
  if (!completion) return;
  Ref<Block> done(completion);
  Ref<> with(feeder);
  dispatch_async(dispatch_get_main_queue(),
                 std::function<void()>([done, with] { callBlock<void>(done, with.get()); }));
}

}  // namespace apple_music
