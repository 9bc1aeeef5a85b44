// PlaybackService: the SoundCloud app's player, with its play queue. Whenever
// the item after the current one changes, the service preloads it.
#include <cstdint>
#include <mutex>

#include "hosts/kit/queue_vector.h"
#include "hosts/soundcloud/classes.h"
#include "hosts/soundcloud/soundcloud_host.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace soundcloud {
namespace {

namespace queue = hosts::queue;

// Keeps the play queue as a vector of items and the index of the current one, all in the single
// shared service. Insertions, removals, moves and shuffling run inside edit, which finds the
// current item again afterwards and compares the item after it with the one before the change.
// Playing an item sets the index directly and then preloads. Preloading is asked for by message
// rather than by a direct call, so a hook on preloadItemAfterItem: sees each request.
constexpr uint64_t kShuffleSeed = 0x50C1Dull;

Ref<> sharedInstance(Class cls, SEL) {
  // Made once and never freed, as the app's service is.
  static id shared = msgSend<Ref<>>(cls, "new"_sel).detach();
  return shared;
}

Ref<> nextItemWithInteraction(Service* self, SEL, NSInteger) {
  return queue::at(self->items, self->current + 1);
}

void preloadItemAfterItem(Service* self, SEL, id item) {
  // With no item the index is -1, so the first item of the queue is the one preloaded. The list
  // holds its own references and is only added to here, so an item can appear in it more than once
  // and outlives its removal from the queue.
  NSInteger at = item ? queue::indexOfIdentical(self->items, item) : -1;
  if (id next = queue::at(self->items, at + 1)) self->preloaded.push_back(Ref<>(next));
}

// Runs an edit; the current item stays current (when it went, the one in its
// place is), and a new item after it is preloaded.
template <class Edit>
void edit(Service* self, Edit&& change) {
  Ref<> current = queue::at(self->items, self->current);
  // Held by a reference, so that an item the edit removes stays alive and its address can still be
  // compared below.
  Ref<> nextBefore = queue::at(self->items, self->current + 1);
  NSInteger oldIndex = self->current;
  change();
  self->current = queue::followCurrent(self->items, current, oldIndex);
  id playing = queue::at(self->items, self->current);
  // Example: in A B C with A current, inserting X at 1 puts X in B's place and sends the message,
  // while inserting it at 3 leaves B next and sends nothing. While no item is current, nothing is
  // sent.
  if (playing && queue::at(self->items, self->current + 1) != nextBefore.get())
    msgSend<void>(self, "preloadItemAfterItem:"_sel, playing);
}

void playItemAtIndex(Service* self, SEL, NSInteger index) {
  if (!queue::isIndex(self->items, index)) return;
  // Set before the message, so that code hooked into the preload already finds the new item
  // current.
  self->current = index;
  msgSend<void>(self, "preloadItemAfterItem:"_sel, queue::at(self->items, index));
}

void insertItem(Service* self, SEL, id item, NSInteger index) {
  // An index equal to the count is allowed and appends.
  if (!item || index < 0 || index > queue::count(self->items)) return;
  edit(self, [&] { self->items.insert(self->items.begin() + index, Ref<>(item)); });
}

void removeItemAtIndex(Service* self, SEL, NSInteger index) {
  if (!queue::isIndex(self->items, index)) return;
  edit(self, [&] { self->items.erase(self->items.begin() + index); });
}

void moveItem(Service* self, SEL, NSInteger from, NSInteger to) {
  if (!queue::isMove(self->items, from, to)) return;
  edit(self, [&] {
    Ref<> item = self->items[static_cast<size_t>(from)];
    self->items.erase(self->items.begin() + from);
    // The target counts in the queue without the moved item: moving 0 to 2 in A B C D gives B C D
    // and then B C A D.
    self->items.insert(self->items.begin() + to, item);
  });
}

void setShuffled(Service* self, SEL, BOOL shuffled) {
  if (bool(shuffled) == self->shuffled) return;
  edit(self, [&] {
    // self->current is still the index from before the shuffle here, as edit updates it only after
    // this returns.
    queue::setShuffled(self->items, self->orderBeforeShuffle, shuffled, self->current,
                       kShuffleSeed);
    self->shuffled = shuffled;
  });
}

}  // namespace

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
