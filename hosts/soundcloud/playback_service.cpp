// PlaybackService: the SoundCloud app's player, with its play queue. Whenever
// the item after the current one changes, the service preloads it.
#include <cstdint>
#include <mutex>

#include "hosts/soundcloud/classes.h"
#include "hosts/soundcloud/soundcloud_host.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace soundcloud {
namespace {

// Keeps the play queue as a vector of items and the index of the current one, all in the single
// shared service. Insertions, removals, moves and shuffling run inside edit, which finds the
// current item again afterwards and compares the item after it with the one before the change.
// Playing an item sets the index directly and then preloads. Preloading is asked for by message
// rather than by a direct call, so a hook on preloadItemAfterItem: sees each request.
constexpr uint64_t kShuffleSeed = 0x50C1Dull;

// The app's one service: made on first use, kept until the app lets it go
// (never freed at exit, as the app's is not).
std::mutex gSharedLock;
Ref<>& shared() {
  static Ref<>* service = new Ref<>();
  return *service;
}

Ref<> sharedInstance(Class cls, SEL) {
  std::lock_guard<std::mutex> lock(gSharedLock);
  if (!shared()) shared() = msgSend<Ref<>>(cls, "new"_sel);
  return shared();
}

Ref<> nextItemWithInteraction(Service* self, SEL, NSInteger interaction) {
  self->interactions.push_back(interaction);
  return self->items.itemAt(self->items.current() + 1);
}

void preloadItemAfterItem(Service* self, SEL, id item) {
  NSInteger at = item ? self->items.indexOfIdentical(item) : -1;
  if (id next = self->items.itemAt(at + 1)) self->preloaded.push_back(trackItemInfo(next).title);
}

// Runs an edit of the play order (which keeps the current item current); a
// new item after the current one is preloaded.
template <class Edit>
void edit(Service* self, Edit&& change) {
  Ref<> nextBefore(self->items.itemAt(self->items.current() + 1));
  change();
  id playing = self->items.currentItem();
  if (playing && self->items.itemAt(self->items.current() + 1) != nextBefore.get())
    msgSend<void>(self, "preloadItemAfterItem:"_sel, playing);
}

void playItemAtIndex(Service* self, SEL, NSInteger index) {
  self->items.play(index);
  msgSend<void>(self, "preloadItemAfterItem:"_sel, self->items.currentItem());
}

void insertItem(Service* self, SEL, id item, NSInteger index) {
  if (!item) return;
  edit(self, [&] { self->items.insert(index, item); });
}

void removeItemAtIndex(Service* self, SEL, NSInteger index) {
  edit(self, [&] { self->items.remove(index); });
}

void moveItem(Service* self, SEL, NSInteger from, NSInteger to) {
  edit(self, [&] { self->items.move(from, to); });
}

void setShuffled(Service* self, SEL, BOOL shuffled) {
  if (bool(shuffled) == self->items.shuffled()) return;
  edit(self, [&] { self->items.shuffle(shuffled, kShuffleSeed); });
}

}  // namespace

void releaseSharedService() {
  Ref<> old;
  {
    std::lock_guard<std::mutex> lock(gSharedLock);
    old = std::move(shared());
  }
}

Class serviceClass() {
  return objc::namedClass<"PlaybackService">();
}

void registerServiceClass() {
  ClassBuilder("PlaybackService", "NSObject")
      .storage<Service>()
      .classMethod<&sharedInstance>("sharedInstance", "@@:")
      .method<&nextItemWithInteraction>("nextItemWithInteraction:", "@@:q")
      .method<&preloadItemAfterItem>("preloadItemAfterItem:", "v@:@")
      .method<&playItemAtIndex>("playItemAtIndex:", "v@:q")
      .method<&insertItem>("insertItem:atIndex:", "v@:@q")
      .method<&removeItemAtIndex>("removeItemAtIndex:", "v@:q")
      .method<&moveItem>("moveItemAtIndex:toIndex:", "v@:qq")
      .method<&setShuffled>("setShuffled:", "v@:B")
      .build();
}

}  // namespace soundcloud
