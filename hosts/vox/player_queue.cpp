// VOXPlayerQueue and VOXQueueItem: the VOX app's play queue. Every step that
// changes the queue or its current item ends in queueDidChange, where the
// app's screens learn of it.
#include <cstdint>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork_url.h"
#include "hosts/vox/classes.h"
#include "hosts/vox/vox_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace vox {
namespace {

// The seed of the queue's shuffle (the same queue always shuffles the same way).
constexpr uint64_t kShuffleSeed = 0x94D049BB133111EBull;
// Where the app's catalogue publishes artwork.
constexpr const char* kArtworkHost = "artwork.vox.test";

// Tells the queue that it or its current item changed.
void queueChanged(PlayerQueue* q) {
  msgSend<void>(q, "queueDidChange"_sel);
}

Ref<> name(QueueItem* self, SEL) {
  return self->name;
}
Ref<> artist(QueueItem* self, SEL) {
  return self->artist;
}
Ref<> artworkURL(QueueItem* self, SEL) {
  return self->artworkURL;
}

Ref<> items(PlayerQueue* self, SEL) {
  return NSArray::make(self->items.items());
}
NSInteger currentIndex(PlayerQueue* self, SEL) {
  return self->items.current();
}
Ref<> nextPlayableItem(PlayerQueue* self, SEL) {
  return self->items.itemAt(self->items.current() + 1);
}

void insertItems(PlayerQueue* self, SEL, id list, NSInteger index) {
  NSArray* array = ns_cast<NSArray>(list);
  if (!array) return;
  self->items.insert(index, array->items);
  queueChanged(self);
}
void addItems(PlayerQueue* self, SEL, id list) {
  msgSend<void>(self, "insertItems:atIndex:"_sel, list, self->items.count());
}

void moveItem(PlayerQueue* self, SEL, NSInteger from, NSInteger to) {
  self->items.move(from, to);
  if (from != to) queueChanged(self);
}

void removeItemAtIndex(PlayerQueue* self, SEL, NSInteger index) {
  self->items.remove(index);
  queueChanged(self);
}
void removeItem(PlayerQueue* self, SEL, id item) {
  if (!item) ++self->nilRemovals;
  NSInteger at = self->items.indexOfIdentical(item);
  if (at >= 0) msgSend<void>(self, "removeItemAtIndex:"_sel, at);
}

void playItemAtIndex(PlayerQueue* self, SEL, NSInteger index) {
  self->items.play(index);
  queueChanged(self);
}

void setShuffleEnabled(PlayerQueue* self, SEL, BOOL on) {
  if (bool(on) == self->items.shuffled()) return;
  self->items.shuffle(on, kShuffleSeed);
  queueChanged(self);
}

void queueDidChange(PlayerQueue*, SEL) {
  // The app's screens reload from the queue; nothing of the queue changes here.
}

}  // namespace

Class queueItemClass() {
  return objc::namedClass<"VOXQueueItem">();
}
Class playerQueueClass() {
  return objc::namedClass<"VOXPlayerQueue">();
}

void registerQueueItemClass() {
  ClassBuilder("VOXQueueItem", "NSObject")
      .storage<QueueItem>()
      .method<&name>("name", "@@:")
      .method<&artist>("artist", "@@:")
      .method<&artworkURL>("artworkURL", "@@:")
      .build();
}

void registerPlayerQueueClass() {
  // Each type string has to match its function's signature: the result first, then self and the
  // selector, then the arguments, with q for NSInteger, B for BOOL, @ for an object and v for no
  // result.
  ClassBuilder("VOXPlayerQueue", "NSObject")
      .storage<PlayerQueue>()
      .method<&items>("items", "@@:")
      .method<&currentIndex>("currentIndex", "q@:")
      .method<&nextPlayableItem>("nextPlayableItem", "@@:")
      .method<&addItems>("addItems:", "v@:@")
      .method<&insertItems>("insertItems:atIndex:", "v@:@q")
      .method<&moveItem>("moveItemAtIndex:toIndex:", "v@:qq")
      .method<&removeItemAtIndex>("removeItemAtIndex:", "v@:q")
      .method<&removeItem>("removeItem:", "v@:@")
      .method<&playItemAtIndex>("playItemAtIndex:", "v@:q")
      .method<&setShuffleEnabled>("setShuffleEnabled:", "v@:B")
      .method<&queueDidChange>("queueDidChange", "v@:")
      .build();
}

Ref<> makeItem(const hosts::TrackInfo& track) {
  // Lets an item be made before any host exists; later calls cost only a once check.
  registerClasses();
  // No init is sent, so the fields are filled in directly below.
  Ref<QueueItem> item = ref_cast<QueueItem>(class_createInstance(queueItemClass(), 0));
  item->info = track;
  item->name = NSString::make(track.title);
  item->artist = NSString::make(track.artist);
  item->artworkURL = NSString::make(hosts::artworkURL(kArtworkHost, track, kArtworkPoints));
  return item;
}

hosts::TrackInfo itemInfo(id item) {
  // This check is what makes the cast below valid; an object of another class gives an empty
  // TrackInfo.
  if (!foundation::isKindOf(item, queueItemClass())) return {};
  return static_cast<QueueItem*>(item)->info;
}

}  // namespace vox
