// The queue edits that the playlist manager and the queue controller share.
#include "dispatch/dispatch.h"
#include "foundation/ns_cast.h"
#include "hosts/apple_music/classes.h"
#include "objc/runtime.h"

namespace apple_music {

bool addContext(hosts::PlayOrder& p, id context, NSInteger insertionType, Block* completion) {
  if (!foundation::isKindOf(context, playbackContextClass())) return false;
  if (id item = static_cast<PlaybackContext*>(context)->item)
    p.insert(insertionType == kInsertAfterCurrent ? p.current() + 1 : p.count(), item);
  if (!completion) return true;
  Ref<QueueFeeder> feeder = ref_cast<QueueFeeder>(class_createInstance(queueFeederClass(), 0));
  feeder->context = context;
  Ref<Block> done(completion);
  dispatch_async(dispatch_get_main_queue(),
                 std::function<void()>([done, feeder] { callBlock<void>(done, feeder.get()); }));
  return true;
}

bool shuffleAsFeederSays(hosts::PlayOrder& p, id feeder) {
  if (!foundation::isKindOf(feeder, queueFeederClass())) return false;
  p.shuffle(static_cast<QueueFeeder*>(feeder)->shuffled, kShuffleSeed);
  return true;
}

}  // namespace apple_music
